function run() {
  var a = [];
  for (var i = 0; i < 1000000; i++) a.push(i);
  var text = a.join(",");
  var total = 0;
  for (var r = 0; r < 10; r++) {
    var b = text.split(",");
    total += b.length;
  }
  return total;
}
print(run());
