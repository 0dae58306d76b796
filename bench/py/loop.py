def run():
    s = 0
    for i in range(5000000):
        s = (s + i * 3) & 0xFFFFFF
    return s
print(run())
