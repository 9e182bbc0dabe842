local d, a = {}, {}
for i = 0, 999 do d[i] = i; a[i + 1] = i end
local total = 0
for i = 1, 1000000 do
    local k = i % 1000
    total = total + d[k] + a[k + 1]
end
print(total)
