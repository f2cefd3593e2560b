# The host's memory policy, checked on its binary: the reference host never calls a throwing
# operator new (all it allocates goes through VORValueAllocator, which ends the process on a
# shortage, or through the component allocator and new (std::nothrow), which give null), so no
# std::bad_alloc can start in it and unwind through a module.
# Usage: cmake -DNM=nm -DLIBRARY=path/libVORHost.so -P CheckNoThrowingNew.cmake
execute_process(COMMAND ${NM} -D --undefined-only ${LIBRARY} OUTPUT_VARIABLE symbols
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
# operator new(size_t), new[](size_t) and their aligned forms; the nothrow forms take a
# std::nothrow_t and are allowed.
string(REGEX MATCHALL "_Zn[wa][mj](St11align_val_t)?(@[A-Z_0-9.]+)?\n" found "${symbols}")
if(found)
  string(REPLACE "\n" " " found "${found}")
  message(FATAL_ERROR "${LIBRARY} calls a throwing operator new: ${found}")
endif()
