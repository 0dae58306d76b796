def run():
    total = 0
    for j in range(20):
        s = ""
        for i in range(50000):
            s += "ab"
        total += len(s)
    return total
print(run())
