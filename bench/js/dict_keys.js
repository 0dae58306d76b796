function run() {
  var d = {};
  for (var i = 0; i < 300000; i++) d["k" + i] = i;
  var sum = 0;
  for (var i = 0; i < 300000; i++) sum += d["k" + i];
  return sum;
}
print(run());
