function run() {
  var v = 1;
  var f = function (k) { return v + k; };
  var sum = 0;
  for (var i = 0; i < 1000000; i++) sum = (sum + f(i)) & 0xFFFFFF;
  return sum;
}
print(run());
