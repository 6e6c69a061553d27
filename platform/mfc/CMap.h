// A hash map with the interface and the iteration order of MFC's CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>.
//
// Files of the suite store some maps entry by entry in iteration order, so the order is MFC's
// exactly: the table has a fixed number of buckets (17 unless InitHashTable chose another number
// while the map was empty), a key goes to bucket HashKey(key) % size, a new key is put at the
// head of its bucket's chain, and iteration visits the buckets from first to last and each chain
// from head to tail. The table never grows. Keys are hashed by the HashKey overloads (HashKey.h);
// give a key type of your own a HashKey overload beside it.
//
// Iterate with GetStartPosition / GetNextAssoc, or PGetFirstAssoc / PGetNextAssoc. Adding or
// removing entries invalidates positions, as in MFC. Maps can be moved but not copied (a copy
// would have to keep the chain order to be faithful; build a new map where one is needed).
//
// Thread safety: none; one map must not be changed by two threads at once.
#pragma once

#include <cassert>
#include <utility>
#include <vector>

#include "platform/mfc/HashKey.h"
#include "platform/mfc/MfcTypes.h"

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
class CMap {
 public:
  // One entry, as PLookup and PGetFirstAssoc give it.
  class CPair {
   public:
    const KEY key;
    VALUE value;

   protected:
    explicit CPair(ARG_KEY keyValue) : key(keyValue), value() {}
  };

  static constexpr UINT kDefaultHashTableSize = 17;

  // blockSize is accepted for MFC callers; entries are allocated one by one.
  explicit CMap(INT_PTR blockSize = 10) { (void)blockSize; }
  ~CMap() { RemoveAll(); }
  CMap(const CMap&) = delete;
  CMap& operator=(const CMap&) = delete;
  CMap(CMap&& other) noexcept { Swap(other); }
  CMap& operator=(CMap&& other) noexcept {
    if (this != &other) {
      RemoveAll();
      Swap(other);
    }
    return *this;
  }

  INT_PTR GetCount() const { return m_count; }
  INT_PTR GetSize() const { return m_count; }
  BOOL IsEmpty() const { return m_count == 0 ? TRUE : FALSE; }
  UINT GetHashTableSize() const { return m_hashTableSize; }

  // Chooses the number of buckets; only while the map is empty (else nothing changes, where MFC
  // would lose the entries). A size of 0 is taken as 1.
  void InitHashTable(UINT hashSize, BOOL allocNow = TRUE) {
    assert(m_count == 0);
    if (m_count != 0) return;
    m_hashTableSize = hashSize > 0 ? hashSize : 1;
    m_table.clear();
    if (allocNow) m_table.assign(m_hashTableSize, nullptr);
  }

  BOOL Lookup(ARG_KEY key, VALUE& value) const {
    const CAssoc* assoc = Find(key);
    if (!assoc) return FALSE;
    value = assoc->value;
    return TRUE;
  }
  const CPair* PLookup(ARG_KEY key) const { return Find(key); }
  CPair* PLookup(ARG_KEY key) { return Find(key); }

  // The value of the key, inserted with a value-initialised value when missing.
  VALUE& operator[](ARG_KEY key) {
    const UINT hash = HashKey(key);
    if (CAssoc* assoc = Find(key, hash)) return assoc->value;
    if (m_table.empty()) m_table.assign(m_hashTableSize, nullptr);
    CAssoc* assoc = new CAssoc(key, hash);
    CAssoc*& head = m_table[hash % m_hashTableSize];
    assoc->next = head;
    head = assoc;
    ++m_count;
    return assoc->value;
  }
  void SetAt(ARG_KEY key, ARG_VALUE value) { (*this)[key] = value; }

  BOOL RemoveKey(ARG_KEY key) {
    if (m_table.empty()) return FALSE;
    const UINT hash = HashKey(key);
    for (CAssoc** link = &m_table[hash % m_hashTableSize]; *link; link = &(*link)->next) {
      CAssoc* assoc = *link;
      if (assoc->hash == hash && assoc->key == key) {
        *link = assoc->next;
        delete assoc;
        --m_count;
        return TRUE;
      }
    }
    return FALSE;
  }

  void RemoveAll() {
    for (CAssoc* head : m_table) {
      while (head) {
        CAssoc* next = head->next;
        delete head;
        head = next;
      }
    }
    m_table.clear();
    m_count = 0;
  }

  // Null for an empty map.
  POSITION GetStartPosition() const { return m_count == 0 ? nullptr : BeforeStart(); }

  // Copies the entry at position and moves position to the next entry (null after the last).
  void GetNextAssoc(POSITION& position, KEY& key, VALUE& value) const {
    assert(position);
    const CAssoc* assoc = position == BeforeStart() ? First() : reinterpret_cast<const CAssoc*>(position);
    if (!assoc) {
      position = nullptr;
      return;
    }
    const CAssoc* next = Next(assoc);
    position = reinterpret_cast<POSITION>(const_cast<CAssoc*>(next));
    key = assoc->key;
    value = assoc->value;
  }

  const CPair* PGetFirstAssoc() const { return First(); }
  CPair* PGetFirstAssoc() { return const_cast<CAssoc*>(First()); }
  const CPair* PGetNextAssoc(const CPair* pair) const { return Next(static_cast<const CAssoc*>(pair)); }
  CPair* PGetNextAssoc(const CPair* pair) {
    return const_cast<CAssoc*>(Next(static_cast<const CAssoc*>(pair)));
  }

 private:
  struct CAssoc : public CPair {
    CAssoc(ARG_KEY keyValue, UINT hashValue) : CPair(keyValue), hash(hashValue) {}
    CAssoc* next = nullptr;
    UINT hash;
  };

  static POSITION BeforeStart() { return reinterpret_cast<POSITION>(static_cast<std::uintptr_t>(-1)); }

  CAssoc* Find(ARG_KEY key) const { return Find(key, HashKey(key)); }
  CAssoc* Find(ARG_KEY key, UINT hash) const {
    if (m_table.empty()) return nullptr;
    for (CAssoc* assoc = m_table[hash % m_hashTableSize]; assoc; assoc = assoc->next) {
      if (assoc->hash == hash && assoc->key == key) return assoc;
    }
    return nullptr;
  }

  const CAssoc* First() const {
    for (const CAssoc* head : m_table) {
      if (head) return head;
    }
    return nullptr;
  }
  const CAssoc* Next(const CAssoc* assoc) const {
    if (!assoc) return nullptr;
    if (assoc->next) return assoc->next;
    for (UINT bucket = assoc->hash % m_hashTableSize + 1; bucket < m_table.size(); ++bucket) {
      if (m_table[bucket]) return m_table[bucket];
    }
    return nullptr;
  }

  void Swap(CMap& other) noexcept {
    std::swap(m_table, other.m_table);
    std::swap(m_hashTableSize, other.m_hashTableSize);
    std::swap(m_count, other.m_count);
  }

  std::vector<CAssoc*> m_table;  // empty until the first entry (or InitHashTable)
  UINT m_hashTableSize = kDefaultHashTableSize;
  INT_PTR m_count = 0;
};
