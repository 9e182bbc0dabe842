def main():
    acc = 0
    for i in range(1, 1000001):
        acc = acc + (i % 7) * 3 - 1
    print(acc)


main()
