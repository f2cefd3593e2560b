#ifndef FuzzByteReader_h
#define FuzzByteReader_h

#include <cstddef>
#include <cstdint>

// Takes the fuzzer's bytes one decision at a time; past the end every decision reads 0, so each
// input, however short, builds a complete structure.
class FuzzByteReader {
 public:
  FuzzByteReader(const uint8_t* data, size_t size) : _data(data), _size(size) {}
  uint8_t Byte() { return _position < _size ? _data[_position++] : 0; }
  // A value in 0..n-1 (n > 0).
  unsigned Below(unsigned n) { return Byte() % n; }
  bool Flag() { return Byte() & 1; }

 private:
  const uint8_t* _data;
  size_t _size;
  size_t _position = 0;
};

#endif
