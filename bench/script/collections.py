def main():
    d = {}
    a = [0] * 1000
    for i in range(1000):
        d[i] = i
        a[i] = i
    total = 0
    for i in range(1, 1000001):
        k = i % 1000
        total = total + d[k] + a[k]
    print(total)


main()
