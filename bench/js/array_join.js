function run() {
  var a = [];
  for (var i = 0; i < 1000000; i++) a.push(i);
  var total = 0;
  for (var r = 0; r < 10; r++) total += a.join(",").length;
  return total;
}
print(run());
