function run() {
  var words = [];
  var x = 1;
  for (var i = 0; i < 1000000; i++) {
    x = (x * 69069 + 1) % 4294967296;
    words.push("w" + Math.floor(x / 65536) % 20000);
  }
  // Joined in blocks of 1000 words: duktape's join of a million items at once takes tens of seconds.
  var blocks = [];
  for (var k = 0; k < words.length; k += 1000) blocks.push(words.slice(k, k + 1000).join(" "));
  var parts = blocks.join(" ").split(" ");
  var counts = {};
  for (var i = 0; i < parts.length; i++) counts[parts[i]] = (counts[parts[i]] || 0) + 1;
  return Object.keys(counts).length + " " + counts["w42"];
}
print(run());
