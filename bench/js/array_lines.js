// duktape has no file access: the same text is built and cut into lines in memory (at CR LF, the
// only line ending it holds). The text is joined in blocks of 1000 lines: duktape's join of a
// million items at once takes tens of seconds.
function run() {
  var a = [];
  for (var i = 0; i < 1000000; i++) a.push("line " + i + " datapath=C:/old/save/path");
  var total = 0;
  for (var r = 0; r < 3; r++) {
    var parts = [];
    for (var k = 0; k < a.length; k += 1000) parts.push(a.slice(k, k + 1000).join("\r\n") + "\r\n");
    var b = parts.join("").split("\r\n");
    if (b.length && b[b.length - 1] === "") b.pop();
    total += b.length;
  }
  return total;
}
print(run());
