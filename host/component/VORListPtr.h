#ifndef VORListPtr_h
#define VORListPtr_h

#include <cstddef>

#include "VORHostExport.h"

// The host's 1-based lists of raw pointers to one kind of element, each a class of its own name
// (VORListPtrVORBaseUnknown, VORListPtrVORPathElement): the members below, declared once here.
// A list takes no references: whoever appends an element decides who holds it. Appending is
// amortised constant time, indexing constant.
//
// A hand-over fills two lists and reads them back for every path of a selection: Size, Append
// and operator[] are read in line from the list's storage (VORListStorage), and only growth calls
// into the host. The storage of a list that goes is kept for the next list made, room included,
// so that a list made for one call and dropped after it grows once, not at every call.
//
// Memory: every allocation goes through VORValueAllocator, whose policy is infallible: no call
// fails for want of memory and none throws; a shortage ends the process with a line on stderr.
//
//   explicit List(int initialCapacity = 0)  an initial capacity hint (0 is the usual value);
//                                           the list starts empty
//   int Size() const
//   void Append(Element* element)
//   Element* operator[](int position) const position 1..Size(), borrowed; out of range: null
//   void RemoveAll()

// The storage of a pointer list, the same for every element type.
struct VORListStorage {
  void** items;
  std::size_t size;
  std::size_t capacity;
};

#define VOR_DECLARE_POINTER_LIST(List, Element)                                       \
  class VORHOST_API List {                                                            \
   public:                                                                            \
    explicit List(int initialCapacity = 0);                                           \
    ~List();                                                                          \
    List(const List&) = delete;                                                       \
    List& operator=(const List&) = delete;                                            \
                                                                                      \
    int Size() const { return static_cast<int>(Storage()->size); }                    \
    void Append(Element* element) {                                                   \
      VORListStorage* s = Storage();                                                  \
      if (__builtin_expect(s->size != s->capacity, 1))                                \
        s->items[s->size++] = element;                                                \
      else                                                                            \
        AppendGrowing(element);                                                       \
    }                                                                                 \
    Element* operator[](int position) const {                                         \
      const VORListStorage* s = Storage();                                            \
      if (position < 1 || static_cast<std::size_t>(position) > s->size) return nullptr; \
      return static_cast<Element*>(s->items[position - 1]);                           \
    }                                                                                 \
    void RemoveAll();                                                                 \
                                                                                      \
   private:                                                                           \
    void AppendGrowing(Element* element);                                             \
    VORListStorage* Storage() const { return reinterpret_cast<VORListStorage*>(_d); } \
    struct Data;                                                                      \
    Data* _d;                                                                         \
  }

#endif
