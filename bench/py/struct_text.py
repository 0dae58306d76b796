import json, os
def tree():
    return [{"id": i, "name": "file" + str(i), "size": i * 37, "flags": i % 8, "mtime": 1600000000000 + i,
             "ratio": i / 8, "path": "/data/" + str(i % 100), "neg": -i, "tag": "t", "ok": i % 2}
            for i in range(100000)]
def run():
    name = "/tmp/py_bench_struct_text"
    with open(name, "w") as f:
        json.dump(tree(), f)
    with open(name) as f:
        back = json.load(f)
    os.remove(name)
    return str(len(back)) + " " + str(sum(r["size"] for r in back))
print(run())
