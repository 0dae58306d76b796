function run() {
  var a = [];
  for (var i = 0; i < 1000000; i++) a.push(i);
  return a.length;
}
print(run());
