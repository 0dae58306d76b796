function run() {
  var sum = 0;
  for (var i = 0; i < 5000000; i++) sum = (sum + i * 3) & 0xFFFFFF;
  return sum;
}
print(run());
