class Counter:
    def __init__(self):
        self.n = 0
    def add(self, k):
        self.n += k
        return self.n
def run():
    c = Counter()
    for i in range(1000000):
        c.add(2)
    return c.n
print(run())
