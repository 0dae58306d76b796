def run():
    v = 1
    f = lambda k: v + k
    s = 0
    for i in range(1000000):
        s = (s + f(i)) & 0xFFFFFF
    return s
print(run())
