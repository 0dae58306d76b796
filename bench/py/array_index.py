def run():
    n = 100000
    a = [0] * n
    for i in range(n):
        a[i] = i
    s = 0
    for r in range(20):
        for i in range(n):
            a[i] = a[i] + 1
        for i in range(n):
            s += a[i]
    return s
print(run())
