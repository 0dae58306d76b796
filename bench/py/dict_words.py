def run():
    words = []
    x = 1
    for i in range(1000000):
        x = (x * 69069 + 1) % 4294967296
        words.append("w" + str((x // 65536) % 20000))
    text = " ".join(words)
    counts = {}
    for w in text.split(" "):
        counts[w] = counts.get(w, 0) + 1
    return str(len(counts)) + " " + str(counts["w42"])
print(run())
