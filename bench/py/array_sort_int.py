def run():
    n = 1000000
    a = []
    x = 12345
    for i in range(n):
        x = (x * 69069 + 1) % 4294967296
        a.append(x)
    a.sort()
    return a[0] + a[500000] + a[n - 1]
print(run())
