#ifndef VORListPtr_h
#define VORListPtr_h

#include "VORHostExport.h"

// The host's 1-based lists of raw pointers to one kind of element, each a class of its own name
// (VORListPtrVORBaseUnknown, VORListPtrVORPathElement): the members below, declared once here.
// A list takes no references: whoever appends an element decides who holds it. Appending is
// amortised constant time, indexing constant.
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
#define VOR_DECLARE_POINTER_LIST(List, Element)  \
  class VORHOST_API List {                       \
   public:                                       \
    explicit List(int initialCapacity = 0);      \
    ~List();                                     \
    List(const List&) = delete;                  \
    List& operator=(const List&) = delete;       \
                                                 \
    int Size() const;                            \
    void Append(Element* element);               \
    Element* operator[](int position) const;     \
    void RemoveAll();                            \
                                                 \
   private:                                      \
    struct Data;                                 \
    Data* _d;                                    \
  }

#endif
