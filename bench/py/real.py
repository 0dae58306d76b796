def run():
    x, y = 0.5, 1.0
    for i in range(3000000):
        x = x * 1.0000001 + 0.25
        y = y / 1.0000003 + x * 0.000001
    return int(y * 1000)
print(run())
