// Fuzz target: the HTTP response sink on hostile responses (framing, lengths,
// chunk sizes) cut into hostile chunks. The text must stay terminated inside
// its buffer, and the result must not depend on where the chunks were cut.
// fuzz-link: valdremo_net
#include <cstring>
#include <string>
#include <vector>

#include "runtime/net/http_download.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

struct Outcome {
  HttpResponseSink::Result result;
  std::string text;
};

// Byte 0: text size; byte 1: chunk-size seed; the rest: the response.
Outcome Run(const uint8_t* response, size_t size, uint32_t textSize, uint8_t cutSeed) {
  std::vector<char> text(textSize + 8, '\x55');
  HttpResponseSink sink(platform::kNoFile, text.data(), textSize);
  HttpResponseSink::Result result = HttpResponseSink::kMore;
  size_t at = 0;
  uint32_t cut = cutSeed;
  while (at < size && result == HttpResponseSink::kMore) {
    size_t n = cutSeed == 0 ? size - at : 1 + (cut = cut * 1103515245u + 12345u) % 17;
    if (n > size - at) n = size - at;
    result = sink.Take(response + at, n);
    at += n;
  }
  if (result == HttpResponseSink::kMore) result = sink.Finish();
  if (textSize > 0 && std::memchr(text.data(), '\0', textSize) == nullptr) __builtin_trap();
  for (size_t i = textSize; i < text.size(); ++i)
    if (text[i] != '\x55') __builtin_trap();
  return Outcome{result, textSize > 0 ? std::string(text.data()) : std::string()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 1 << 18) return 0;
  const uint32_t textSize = data[0];
  Outcome whole = Run(data + 2, size - 2, textSize, 0);
  Outcome chunked = Run(data + 2, size - 2, textSize, data[1] | 1);
  if (whole.result != chunked.result || whole.text != chunked.text) __builtin_trap();
  return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
  const char* responses[] = {
      "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nHallo Welt",
      "HTTP/1.0 200 OK\nX: y\n\nbody",
      "HTTP/1.1 404 Not Found\r\n\r\n",
      "HTTP/1.0 200 OK\r\nX: \r\r\n\r\r\nmore\r\n\r\n",
      "HTTP/1.0 200 OK\r\nContent-Length: 4\r\nContent-Length: 4\r\n\r\nganzXYZ",
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;x=y\r\nHallo\r\n1\n \n0\r\nT: 1\r\n\r\n",
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFF\r\nx",
  };
  std::vector<std::vector<uint8_t>> seeds;
  for (const char* response : responses) {
    std::vector<uint8_t> seed = {40, 7};
    seed.insert(seed.end(), response, response + std::strlen(response));
    seeds.push_back(seed);
  }
  return seeds;
}
