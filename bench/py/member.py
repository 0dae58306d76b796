class Point:
    def __init__(self):
        self.x = 0
        self.y = 0
def run():
    p = Point()
    for i in range(2000000):
        p.x = p.x + 1
        p.y = p.x + p.y
    return p.x
print(run())
