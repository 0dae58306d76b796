import re
def run():
    parts = []
    for i in range(100000):
        parts.append("item " + str(i) + " , cost " + str(i * 7 % 1000) + " ,name")
    text = " , ".join(parts)
    total = 0
    for r in range(3):
        pieces = re.split(r"\s*,\s*", text)
        total += len(pieces)
    return total
print(run())
