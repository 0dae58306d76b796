def run():
    d = {}
    for i in range(300000):
        d["k" + str(i)] = i
    s = 0
    for i in range(300000):
        s += d["k" + str(i)]
    return s
print(run())
