// A growable array with the interface of MFC's CArray<TYPE, ARG_TYPE>.
//
// Elements are stored contiguously (GetData) and keep their order. Indexes are checked by
// assertions in debug builds only, as in MFC: an index outside 0..GetUpperBound() is a caller
// error. SetAtGrow and SetSize grow the array; new elements are value-initialised (0 for
// numbers and pointers). Unlike MFC's, the array may be copied and moved.
//
// Thread safety: that of std::vector.
#pragma once

#include <algorithm>
#include <cassert>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/mfc/MfcTypes.h"

template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray {
  static_assert(!std::is_same_v<TYPE, bool>, "use CArray<BOOL>: a vector of bool has no element storage");

 public:
  CArray() = default;

  INT_PTR GetSize() const { return static_cast<INT_PTR>(m_data.size()); }
  INT_PTR GetCount() const { return GetSize(); }
  BOOL IsEmpty() const { return m_data.empty() ? TRUE : FALSE; }
  INT_PTR GetUpperBound() const { return GetSize() - 1; }

  // growBy is accepted for MFC callers; growth is geometric whatever its value.
  void SetSize(INT_PTR newSize, INT_PTR growBy = -1) {
    (void)growBy;
    m_data.resize(newSize > 0 ? static_cast<size_t>(newSize) : 0);
  }
  void FreeExtra() { m_data.shrink_to_fit(); }
  void RemoveAll() { m_data.clear(); }

  const TYPE& GetAt(INT_PTR index) const { return m_data[Checked(index)]; }
  TYPE& GetAt(INT_PTR index) { return m_data[Checked(index)]; }
  void SetAt(INT_PTR index, ARG_TYPE element) { m_data[Checked(index)] = element; }
  TYPE& ElementAt(INT_PTR index) { return m_data[Checked(index)]; }
  const TYPE& ElementAt(INT_PTR index) const { return m_data[Checked(index)]; }
  const TYPE& operator[](INT_PTR index) const { return m_data[Checked(index)]; }
  TYPE& operator[](INT_PTR index) { return m_data[Checked(index)]; }

  const TYPE* GetData() const { return m_data.data(); }
  TYPE* GetData() { return m_data.data(); }

  void SetAtGrow(INT_PTR index, ARG_TYPE element) {
    assert(index >= 0);
    if (index >= GetSize()) {
      TYPE copy(element);  // the element may live in this array
      m_data.resize(static_cast<size_t>(index) + 1);
      m_data[static_cast<size_t>(index)] = std::move(copy);
      return;
    }
    m_data[static_cast<size_t>(index)] = element;
  }

  // Returns the index of the new element.
  INT_PTR Add(ARG_TYPE element) {
    m_data.push_back(element);
    return GetUpperBound();
  }

  // Returns the index of the first appended element.
  INT_PTR Append(const CArray& source) {
    const INT_PTR first = GetSize();
    const std::vector<TYPE> copy(source.m_data);  // the source may be this array
    m_data.insert(m_data.end(), copy.begin(), copy.end());
    return first;
  }

  void Copy(const CArray& source) {
    if (&source != this) m_data = source.m_data;
  }

  // Inserts count copies of element before index; an index at or beyond the end appends
  // (growing the array with value-initialised elements up to index first).
  void InsertAt(INT_PTR index, ARG_TYPE element, INT_PTR count = 1) {
    assert(index >= 0 && count >= 0);
    if (count <= 0) return;
    TYPE copy(element);
    if (index > GetSize()) m_data.resize(static_cast<size_t>(index));
    m_data.insert(m_data.begin() + index, static_cast<size_t>(count), copy);
  }
  void InsertAt(INT_PTR startIndex, const CArray* source) {
    assert(source && startIndex >= 0);
    if (!source || source->m_data.empty()) return;
    const std::vector<TYPE> copy(source->m_data);
    if (startIndex > GetSize()) m_data.resize(static_cast<size_t>(startIndex));
    m_data.insert(m_data.begin() + startIndex, copy.begin(), copy.end());
  }

  void RemoveAt(INT_PTR index, INT_PTR count = 1) {
    assert(index >= 0 && count >= 0 && index + count <= GetSize());
    if (index < 0 || count <= 0 || index >= GetSize()) return;
    const INT_PTR end = std::min(index + count, GetSize());
    m_data.erase(m_data.begin() + index, m_data.begin() + end);
  }

  // For range-based for loops.
  TYPE* begin() { return m_data.data(); }
  TYPE* end() { return m_data.data() + m_data.size(); }
  const TYPE* begin() const { return m_data.data(); }
  const TYPE* end() const { return m_data.data() + m_data.size(); }

 private:
  size_t Checked(INT_PTR index) const {
    assert(index >= 0 && index < GetSize());
    return static_cast<size_t>(index);
  }

  std::vector<TYPE> m_data;
};
