def run():
    a = []
    for i in range(1000000):
        a.append(i)
    total = 0
    for r in range(10):
        total += len(",".join(map(str, a)))
    return total
print(run())
