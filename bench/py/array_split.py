def run():
    a = []
    for i in range(1000000):
        a.append(i)
    text = ",".join(map(str, a))
    total = 0
    for r in range(10):
        b = text.split(",")
        total += len(b)
    return total
print(run())
