import os
name = "/tmp/py_bench_array_lines.txt"
def run():
    a = []
    for i in range(1000000):
        a.append("line " + str(i) + " datapath=C:/old/save/path")
    total = 0
    for r in range(3):
        with open(name, "w", newline="") as f:
            f.write("\r\n".join(a) + "\r\n")
        with open(name, newline="") as f:
            b = f.read().splitlines()
        total += len(b)
    os.remove(name)
    return total
print(run())
