local acc = 0
for i = 1, 1000000 do
    acc = acc + (i % 7) * 3 - 1
end
print(acc)
