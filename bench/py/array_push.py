def run():
    a = []
    for i in range(1000000):
        a.append(i)
    return len(a)
print(run())
