/*
 * Holds a JSON value tree in memory: a tagged Value whose text, arrays and objects live either in
 * separate heap blocks or in the arena of a document. Flags on the value and the arena pointer in
 * a container decide who frees what, and every release goes through that choice. Buffers grow by
 * copying the bytes of their elements, so the old slots are dropped without running destructors.
 * Objects keep their members in order and add a hash index of positions once set meets a large
 * one. Non-const access to a container marks its arena as changed, which destruction later depends
 * on.
 */
#include "json/value.h"

#include "json/arena.h"
#include "json/block_pool.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

namespace morvane::json {

namespace {

// Heap copy of text followed by a NUL byte; "" for empty text (never freed).
const char* copy_text(std::string_view text) {
    if (text.empty()) {
        return "";
    }
    auto* bytes = static_cast<char*>(std::malloc(text.size() + 1));
    if (bytes == nullptr) {
        throw std::bad_alloc();
    }
    std::memcpy(bytes, text.data(), text.size());
    bytes[text.size()] = '\0';
    return bytes;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// String and Key

std::string operator+(const std::string& a, const String& b) {
    // This overload and the next do the joining, with one allocation for the result; the others
    // turn one operand into a std::string and forward here or there.
    std::string out;
    out.reserve(a.size() + b.size());
    out.append(a).append(b);
    return out;
}

std::string operator+(const String& a, const std::string& b) {
    std::string out;
    out.reserve(a.size() + b.size());
    out.append(a).append(b);
    return out;
}

std::string operator+(const char* a, const String& b) {
    return std::string(a) + b;
}

std::string operator+(const String& a, const char* b) {
    return a + std::string(b);
}

std::string operator+(char a, const String& b) {
    return std::string(1, a) + b;
}

std::string operator+(const String& a, char b) {
    return a + std::string(1, b);
}

std::string operator+(const String& a, const String& b) {
    return a + b.str();
}

// The old owned_ is overwritten without being freed, so the key must own nothing when this is
// called.
void Key::assign_copy(std::string_view text) {
    // Empty text points at a literal, so owned_ stays null and nothing tries to free it.
    if (text.empty()) {
        static_cast<String&>(*this) = String("", 0);
        owned_ = nullptr;
        return;
    }
    owned_ = const_cast<char*>(copy_text(text));
    static_cast<String&>(*this) = String(owned_, text.size());
}

// Owned bytes change hands and leave other empty. A key that only refers to bytes is copied
// instead, and other stays as it was.
Key::Key(Key&& other) noexcept : String("", 0) {
    if (other.owned_ != nullptr) {
        static_cast<String&>(*this) = other;
        owned_ = other.owned_;
        other.owned_ = nullptr;
        static_cast<String&>(other) = String("", 0);
    } else if (!other.empty()) {
        assign_copy(other);  // the bytes belong to a document: this key gets its own
    }
}

Key& Key::operator=(Key&& other) noexcept {
    if (this != &other) {
        // Going through a temporary applies the same rule for borrowed bytes as the move
        // constructor; after the swaps the temporary carries this key's old text away.
        Key taken(std::move(other));
        std::swap(static_cast<String&>(*this), static_cast<String&>(taken));
        std::swap(owned_, taken.owned_);
    }
    return *this;
}

Key& Key::operator=(std::string_view text) {
    // If making the copy throws, this key still has its old text.
    Key copy(text);  // text may be this key's own bytes
    std::swap(static_cast<String&>(*this), static_cast<String&>(copy));
    std::swap(owned_, copy.owned_);
    return *this;
}

// ---------------------------------------------------------------------------------------------
// Value

Value::Value(std::string_view s) : kind_(Kind::String), i_(0) {
    set_text(s);
}

// Fills in only pointer and length: the caller sets kind_ and flags_, and the value must hold no
// text yet, since the old pointer is not freed.
void Value::set_text(std::string_view text) {
    // length_ has 32 bits, so longer text would be cut off silently by the cast below.
    if (text.size() > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("text too long for a document value");
    }
    chars_ = copy_text(text);
    length_ = static_cast<std::uint32_t>(text.size());
}

// An empty array gets no block: the zeroed pointer stands for it, and as_array makes a block when
// one is needed.
Value::Value(Array a) : kind_(Kind::Array), i_(0) {
    if (!a.empty()) {
        a_ = detail::new_block<Array>(std::move(a));
    }
}

// As with arrays, an empty object is a null pointer and not a block.
Value::Value(Object o) : kind_(Kind::Object), i_(0) {
    if (!o.empty()) {
        o_ = detail::new_block<Object>(std::move(o));
    }
}

// Accepts an optional minus sign and decimal digits; anything else, such as "", "-" or "+1", gives
// a null value. Numbers that fit are stored as int64, larger ones as text.
Value Value::integer_from_text(std::string_view digits) {
    std::string_view rest = digits;
    bool negative = false;
    if (!rest.empty() && rest.front() == '-') {
        negative = true;
        rest.remove_prefix(1);
    }
    if (rest.empty()) {
        return Value();
    }
    for (char c : rest) {
        if (c < '0' || c > '9') {
            return Value();
        }
    }
    // Dropping leading zeros gives equal numbers equal text, which the comparison of big integers
    // relies on. The last digit stays, so "000" becomes 0.
    while (rest.size() > 1 && rest.front() == '0') {
        rest.remove_prefix(1);
    }
    // Up to 18 digits always fit; 19 digits may; more never do.
    if (rest.size() <= 19) {
        // Nineteen nines are still below 2^64, so the sum cannot wrap.
        std::uint64_t magnitude = 0;
        for (char c : rest) {
            magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
        }
        constexpr std::uint64_t kMaxPositive = static_cast<std::uint64_t>(INT64_MAX);
        // 9223372036854775808 fits only with a minus sign, hence the one extra allowed for
        // negative numbers.
        if (rest.size() < 19 || magnitude <= kMaxPositive + (negative ? 1 : 0)) {
            if (!negative) {
                return Value(static_cast<std::int64_t>(magnitude));
            }
            // Two's complement negation also covers INT64_MIN.
            return Value(static_cast<std::int64_t>(0 - magnitude));
        }
    }
    std::string text;
    text.reserve(rest.size() + 1);
    if (negative) {
        text.push_back('-');
    }
    text.append(rest);
    Value v;
    // The kind is set after the text is stored, so if the allocation throws, v is still a plain
    // null value.
    v.set_text(text);
    v.kind_ = Kind::Integer;
    v.flags_ = kBigInteger;
    return v;
}

Value& Value::operator=(const Value& other) {
    if (this != &other) {
        *this = Value(other);  // other may live inside *this
    }
    return *this;
}

namespace {

// Containers nested deeper than this are released from a work list instead of by recursion, so
// that no value is too deep to be freed.
constexpr int kRecursiveReleaseDepth = 256;
// Counts the heap containers whose release is in progress on this thread, one inside the other.
thread_local int t_release_depth = 0;

}  // namespace

// Frees what the value holds and turns it into null, so a second call finds nothing to free.
void Value::destroy() noexcept {
    switch (kind_) {
        case Kind::Integer:
        case Kind::String:
            // Zero length means there is no heap text: empty text points at a literal, and an
            // integer stored in i_ must keep length_ at 0, or its number would be freed as a
            // pointer.
            if (!(flags_ & kInArena) && length_ != 0) {
                std::free(const_cast<char*>(chars_));
            }
            break;
        case Kind::Array:
        case Kind::Object: {
            // a_ and o_ share their storage, so this test covers objects too. A null pointer is an
            // empty container.
            if (a_ == nullptr) {
                break;
            }
            if (flags_ & (kInArena | kArenaRoot)) {
                // A part of a document: its memory goes with the arena. Only a document changed in
                // place can hold parts on the heap, which its containers then free. Documents are
                // at most as deep as the reader allows, so plain recursion serves.
                detail::Arena* arena = kind_ == Kind::Array ? a_->arena_ : o_->arena_;
                // The destructors are called directly and free no block memory here. They must run
                // before the arena is deleted, as the containers they visit lie in its memory.
                if (arena->changed) {
                    if (kind_ == Kind::Array) {
                        a_->~Array();
                    } else {
                        o_->~Object();
                    }
                }
                if (flags_ & kArenaRoot) {
                    delete arena;
                }
                break;
            }
            // At this depth the nested heap containers are taken out first, so the deletion below
            // finds only shallow contents and the recursion stops growing.
            if (t_release_depth >= kRecursiveReleaseDepth) {
                release_deep(*this);
            }
            // Deleting the block destroys its elements, which come back into this function one
            // level deeper.
            ++t_release_depth;
            if (kind_ == Kind::Array) {
                detail::delete_block(a_);
            } else {
                detail::delete_block(o_);
            }
            --t_release_depth;
            break;
        }
        default:
            break;
    }
    kind_ = Kind::Null;
    flags_ = 0;
    length_ = 0;
    i_ = 0;
}

// Moves every nested container out of root onto a work list and frees them one by one, each
// stripped of its own nested containers first: no recursion however deep root is. Only values
// on the heap come here; their parts are never in an arena.
void Value::release_deep(Value& root) noexcept {
    std::vector<Value> pending;
    // Taking a child out leaves null in its place, so freeing the parent no longer descends into
    // it. Containers with an arena flag stay put and are released by their own branch of destroy.
    auto detach = [&pending](Value& v) {
        if (v.kind_ == Kind::Array && v.a_ != nullptr) {
            for (Value& child : *v.a_) {
                if (child.is_container() && !(child.flags_ & (kInArena | kArenaRoot))) {
                    pending.push_back(std::move(child));
                }
            }
        } else if (v.kind_ == Kind::Object && v.o_ != nullptr) {
            for (Member& member : *v.o_) {
                if (member.value.is_container() && !(member.value.flags_ & (kInArena | kArenaRoot))) {
                    pending.push_back(std::move(member.value));
                }
            }
        }
    };
    // With the count at zero, the values freed in the loop take the ordinary path in destroy and
    // do not each start another work list.
    const int saved_depth = t_release_depth;
    t_release_depth = 0;
    try {
        detach(root);
        while (!pending.empty()) {
            // next is freed at the end of each round, after its own nested containers have joined
            // the list.
            Value next = std::move(pending.back());
            pending.pop_back();
            detach(next);
        }
    } catch (...) {
        // No memory for the work list: what is left is freed by plain recursion.
    }
    t_release_depth = saved_depth;
}

void Value::copy_from(const Value& other) {
    // *this is null here; the copy lives on the heap whatever other's storage.
    switch (other.kind_) {
        case Kind::Null:
            break;
        case Kind::Bool:
            b_ = other.b_;
            break;
        case Kind::Double:
            d_ = other.d_;
            break;
        case Kind::Integer:
            // Only a big integer has text to duplicate; the others are copied as a number.
            if (other.flags_ & kBigInteger) {
                set_text(std::string_view(other.chars_, other.length_));
            } else {
                i_ = other.i_;
            }
            break;
        case Kind::String:
            set_text(std::string_view(other.chars_, other.length_));
            break;
        case Kind::Array:
            // The container's copy constructor copies each element in turn, so the whole subtree
            // is duplicated. An empty source becomes a null pointer.
            a_ = other.a_ && !other.a_->empty() ? detail::new_block<Array>(*other.a_) : nullptr;
            break;
        case Kind::Object:
            o_ = other.o_ && !other.o_->empty() ? detail::new_block<Object>(*other.o_) : nullptr;
            break;
    }
    // Set last, so a copy that throws leaves *this null. The arena flags are dropped because the
    // copy owns heap memory; keeping them would make destroy skip it.
    kind_ = other.kind_;
    flags_ = other.flags_ & kBigInteger;
}

std::string Value::integer_text() const {
    if (flags_ & kBigInteger) {
        return std::string(chars_, length_);
    }
    // The longest int64, -9223372036854775808, takes 20 characters, so to_chars has room for any
    // value.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, i_);
    return std::string(buf, r.ptr);
}

const Array& empty_array() noexcept {
    static const Array empty;
    return empty;
}

const Object& empty_object() noexcept {
    static const Object empty;
    return empty;
}

// Once the arena is marked, destroy runs the destructors of its containers, which frees heap
// values put into the document. An arena flag implies a non-null container pointer, which is read
// here without a test.
void Value::mark_changed() noexcept {
    if (flags_ & (kInArena | kArenaRoot)) {
        (kind_ == Kind::Array ? a_->arena_ : o_->arena_)->changed = true;
    }
}

// Does not look at kind_: the value must already be an array, since another kind has different
// data in the same storage.
Array& Value::as_array() {
    if (!a_) {
        a_ = detail::new_block<Array>();
        // The new block is on the heap, so an arena flag left here would keep destroy from freeing
        // it.
        flags_ = 0;
    } else {
        // The caller gets a reference it can write through, so the document counts as changed even
        // if nothing is written.
        mark_changed();
    }
    return *a_;
}

// Works as as_array does, under the same condition: the value must already be an object.
Object& Value::as_object() {
    if (!o_) {
        o_ = detail::new_block<Object>();
        flags_ = 0;
    } else {
        mark_changed();
    }
    return *o_;
}

bool operator==(const Value& a, const Value& b) {
    // Kinds are not converted: the integer 1 and the double 1.0 are different values.
    if (a.kind_ != b.kind_) {
        return false;
    }
    switch (a.kind_) {
        case Value::Kind::Null:
            return true;
        case Value::Kind::Bool:
            return a.b_ == b.b_;
        case Value::Kind::Double:
            // NaN equals NaN here, unlike in C++, so that a value equals its own copy. The
            // comparison of bits below tells 0.0 from -0.0.
            if (std::isnan(a.d_) && std::isnan(b.d_)) {
                return true;
            }
            return std::bit_cast<std::uint64_t>(a.d_) == std::bit_cast<std::uint64_t>(b.d_);
        case Value::Kind::Integer:
            // integer_from_text keeps as text only what int64 cannot hold, so a number in text
            // form differs from one in i_.
            if ((a.flags_ & Value::kBigInteger) != (b.flags_ & Value::kBigInteger)) {
                return false;
            }
            if (a.flags_ & Value::kBigInteger) {
                return std::string_view(a.chars_, a.length_) == std::string_view(b.chars_, b.length_);
            }
            return a.i_ == b.i_;
        case Value::Kind::String:
            return std::string_view(a.chars_, a.length_) == std::string_view(b.chars_, b.length_);
        case Value::Kind::Array:
            return a.as_array() == b.as_array();
        case Value::Kind::Object:
            return a.as_object() == b.as_object();
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Array

namespace {

// Buffers of values and members: from the arena for a document's container, else from malloc.
// Both kinds of element are moved between buffers by copying their bytes.
template <typename T>
T* allocate_elements(detail::Arena* arena, std::size_t n) {
    // Sizes and capacities are 32-bit, so a larger count is refused before it could be cut off.
    if (n > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("too many elements for a document value");
    }
    if (arena != nullptr) {
        return static_cast<T*>(arena->allocate(n * sizeof(T)));
    }
    void* p = std::malloc(n * sizeof(T));
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return static_cast<T*>(p);
}

template <typename T>
void free_elements(detail::Arena* arena, T* data) noexcept {
    // A buffer from an arena is left alone; its memory is released with the arena.
    if (arena == nullptr) {
        std::free(data);
    }
}

// Grows by half, starting at four: 4, 6, 9, 13. A larger request is met exactly.
std::size_t grown_capacity(std::size_t capacity, std::size_t at_least) {
    std::size_t n = capacity < 4 ? 4 : capacity + capacity / 2;
    return n < at_least ? at_least : n;
}

}  // namespace

Array::Array(std::initializer_list<Value> values) {
    // An initializer_list gives const access only, so the values are copied, into a buffer of the
    // exact size.
    reserve(values.size());
    for (const Value& v : values) {
        ::new (static_cast<void*>(data_ + size_)) Value(v);
        ++size_;
    }
}

Array::Array(const Array& other) {
    reserve(other.size_);
    for (const Value& v : other) {
        ::new (static_cast<void*>(data_ + size_)) Value(v);
        ++size_;
    }
}

// *this is empty without a buffer. Takes other's buffer when it is on the heap; elements of a
// document's array are moved one by one (each becomes its own copy).
void Array::take_elements_of(Array& other) {
    // Heap elements stay where they are, so pointers to them remain valid and now belong to this
    // array.
    if (other.arena_ == nullptr) {
        data_ = other.data_;
        size_ = other.size_;
        capacity_ = other.capacity_;
        other.data_ = nullptr;
        other.size_ = 0;
        other.capacity_ = 0;
        return;
    }
    reserve(other.size_);
    for (Value& v : other) {
        ::new (static_cast<void*>(data_ + size_)) Value(std::move(v));
        ++size_;
    }
    // The buffer stays with other and its arena; only its elements are given up.
    other.clear();
}

Array::Array(Array&& other) noexcept {
    take_elements_of(other);
}

Array& Array::operator=(const Array& other) {
    if (this != &other) {
        // The copy is finished before anything here is released, so a throw leaves the array as it
        // was.
        Array copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Array& Array::operator=(Array&& other) noexcept {
    if (this == &other) {
        return *this;
    }
    // other may live inside *this: take its elements before releasing the old ones.
    Array taken(std::move(other));
    destroy_elements();
    // Assignment replaces the contents and not arena_: a document's array keeps its buffers in its
    // arena, whatever it is given.
    if (arena_ == nullptr) {
        free_elements(arena_, data_);
        data_ = nullptr;
        size_ = 0;
        capacity_ = 0;
        // taken came from the move constructor and so has a heap buffer, which can be taken over
        // whole.
        take_elements_of(taken);
    } else {
        size_ = 0;
        reserve(taken.size_);
        std::memcpy(static_cast<void*>(data_), taken.data_, taken.size_ * sizeof(Value));
        size_ = taken.size_;
        // The elements now live in this array. With size 0, the destructor of taken frees its
        // buffer without destroying them a second time.
        taken.size_ = 0;
    }
    return *this;
}

Array::~Array() {
    destroy_elements();
    free_elements(arena_, data_);
}

// Keeps buffer and capacity for reuse; freeing the buffer is up to the caller.
void Array::destroy_elements() noexcept {
    for (std::uint32_t i = 0; i < size_; ++i) {
        data_[i].~Value();
    }
    size_ = 0;
}

void Array::grow(std::size_t at_least) {
    std::size_t capacity = grown_capacity(capacity_, at_least);
    // Allocated before anything changes, so a failure leaves the array intact.
    Value* fresh = allocate_elements<Value>(arena_, capacity);
    if (size_ != 0) {
        std::memcpy(static_cast<void*>(fresh), data_, size_ * sizeof(Value));
    }
    // The old slots get no destructor call, because their bytes, and the ownership in them, have
    // moved to the new buffer.
    free_elements(arena_, data_);
    data_ = fresh;
    capacity_ = static_cast<std::uint32_t>(capacity);
}

// Allocates exactly n, without the spare room that grow adds, and never shrinks. A new buffer
// invalidates pointers and iterators to the elements.
void Array::reserve(std::size_t n) {
    if (n > capacity_) {
        std::size_t capacity = n;
        Value* fresh = allocate_elements<Value>(arena_, capacity);
        if (size_ != 0) {
            std::memcpy(static_cast<void*>(fresh), data_, size_ * sizeof(Value));
        }
        free_elements(arena_, data_);
        data_ = fresh;
        capacity_ = static_cast<std::uint32_t>(capacity);
    }
}

Value& Array::at(std::size_t i) {
    if (i >= size_) {
        throw std::out_of_range("array index out of range");
    }
    return data_[i];
}

const Value& Array::at(std::size_t i) const {
    if (i >= size_) {
        throw std::out_of_range("array index out of range");
    }
    return data_[i];
}

// The array must not be empty: size_ is unsigned and would wrap.
void Array::pop_back() noexcept {
    --size_;
    data_[size_].~Value();
}

Array::iterator Array::insert(const_iterator position, Value v) {
    // Taken as an index before growing, since a new buffer makes position dangle.
    std::size_t at = static_cast<std::size_t>(position - data_);
    if (size_ == capacity_) {
        grow(size_ + 1);
    }
    // The value at this slot has moved up by its bytes, so the new one is constructed in place.
    // Assigning would release what the moved value still owns.
    std::memmove(static_cast<void*>(data_ + at + 1), data_ + at, (size_ - at) * sizeof(Value));
    ::new (static_cast<void*>(data_ + at)) Value(std::move(v));
    ++size_;
    return data_ + at;
}

// position must refer to an element, not to end().
Array::iterator Array::erase(const_iterator position) {
    return erase(position, position + 1);
}

Array::iterator Array::erase(const_iterator first, const_iterator last) {
    std::size_t from = static_cast<std::size_t>(first - data_);
    std::size_t to = static_cast<std::size_t>(last - data_);
    for (std::size_t i = from; i < to; ++i) {
        data_[i].~Value();
    }
    // Closes the gap over the destroyed slots: erasing 1 to 3 of five elements moves the last two
    // down to index 1 and leaves three.
    std::memmove(static_cast<void*>(data_ + from), data_ + to, (size_ - to) * sizeof(Value));
    size_ -= static_cast<std::uint32_t>(to - from);
    return data_ + from;
}

// At most one of the two loops does work. Added elements are null values.
void Array::resize(std::size_t n) {
    while (size_ > n) {
        pop_back();
    }
    reserve(n);
    while (size_ < n) {
        ::new (static_cast<void*>(data_ + size_)) Value();
        ++size_;
    }
}

void Array::clear() noexcept {
    destroy_elements();
}

bool operator==(const Array& a, const Array& b) {
    if (a.size_ != b.size_) {
        return false;
    }
    for (std::uint32_t i = 0; i < a.size_; ++i) {
        if (a.data_[i] != b.data_[i]) {
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Object

namespace {

// Objects with at least this many members get a hash index; smaller ones are scanned.
constexpr std::size_t kIndexThreshold = 16;
// Cannot be a real position: a buffer holds at most 0xFFFFFFFF members, so the last position is
// one less.
constexpr std::uint32_t kEmptySlot = 0xFFFFFFFFu;

std::size_t hash_key(std::string_view key) noexcept {
    return std::hash<std::string_view>{}(key);
}

}  // namespace

// Open addressing over member positions; a slot holds the position of a member, so the index
// survives reallocation of the member buffer.
struct Object::Index {
    std::vector<std::uint32_t> slots;  // size is a power of two
    // One less than the number of slots; with a power of two, hash & mask then picks a slot.
    std::size_t mask = 0;

    // Positions go in from first to last, so among equal keys the probe meets the first member,
    // just as the plain scan does.
    void rebuild(const Member* members, std::size_t count) {
        std::size_t capacity = 64;
        // Keeps more than half of the slots empty, so probing always reaches an empty one: 31
        // members fit in 64 slots, 32 need 128.
        while (capacity < count * 2 + 2) {
            capacity *= 2;
        }
        slots.assign(capacity, kEmptySlot);
        mask = capacity - 1;
        for (std::size_t i = 0; i < count; ++i) {
            insert(members[i].key, static_cast<std::uint32_t>(i));
        }
    }

    // Does not check whether the key is present, and needs a free slot to end its loop; set
    // ensures both.
    void insert(std::string_view key, std::uint32_t position) {
        std::size_t slot = hash_key(key) & mask;
        while (slots[slot] != kEmptySlot) {
            slot = (slot + 1) & mask;
        }
        slots[slot] = position;
    }

    // Returns count when the key is absent. Slots hold bare positions, so the index must be
    // rebuilt or dropped whenever members shift, or it would compare the wrong keys.
    std::size_t lookup(const Member* members, std::size_t count, std::string_view key) const {
        std::size_t slot = hash_key(key) & mask;
        while (slots[slot] != kEmptySlot) {
            if (members[slots[slot]].key == key) {
                return slots[slot];
            }
            slot = (slot + 1) & mask;
        }
        return count;
    }
};

void Object::IndexDeleter::operator()(Index* index) const noexcept {
    // Defined here because Index is complete only in this file, and deleting needs the complete
    // type.
    delete index;
}

Object::Object(const Object& other) {
    // The index is not copied; set builds one when the copy is large enough.
    reserve(other.size_);
    for (const Member& m : other) {
        ::new (static_cast<void*>(data_ + size_)) Member{m.key, m.value};
        ++size_;
    }
}

void Object::take_members_of(Object& other) {
    if (other.arena_ == nullptr) {
        data_ = other.data_;
        size_ = other.size_;
        capacity_ = other.capacity_;
        // Positions stay the same when the whole buffer changes hands, so the index remains valid
        // along with it.
        index_ = std::move(other.index_);
        other.data_ = nullptr;
        other.size_ = 0;
        other.capacity_ = 0;
        return;
    }
    reserve(other.size_);
    for (Member& m : other) {
        ::new (static_cast<void*>(data_ + size_)) Member{std::move(m.key), std::move(m.value)};
        ++size_;
    }
    other.clear();
}

Object::Object(Object&& other) noexcept {
    take_members_of(other);
}

Object& Object::operator=(const Object& other) {
    if (this != &other) {
        Object copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Object& Object::operator=(Object&& other) noexcept {
    if (this == &other) {
        return *this;
    }
    // other may be one of the members of *this: take its members before releasing the old ones.
    Object taken(std::move(other));
    // The index describes the old members, so it must go together with them.
    destroy_members();
    index_.reset();
    if (arena_ == nullptr) {
        free_elements(arena_, data_);
        data_ = nullptr;
        size_ = 0;
        capacity_ = 0;
        take_members_of(taken);
    } else {
        // size_ is 0 by now, so a new buffer gets no stale members copied into it.
        reserve(taken.size_);
        std::memcpy(static_cast<void*>(data_), taken.data_, taken.size_ * sizeof(Member));
        size_ = taken.size_;
        // As for arrays, the members must not be destroyed again with taken.
        taken.size_ = 0;
    }
    return *this;
}

Object::~Object() {
    destroy_members();
    free_elements(arena_, data_);
}

// Leaves index_ alone: a caller that goes on using the object must reset it, or lookups would read
// destroyed members.
void Object::destroy_members() noexcept {
    for (std::uint32_t i = 0; i < size_; ++i) {
        data_[i].~Member();
    }
    size_ = 0;
}

void Object::grow(std::size_t at_least) {
    reserve(grown_capacity(capacity_, at_least));
}

void Object::reserve(std::size_t n) {
    if (n > capacity_) {
        Member* fresh = allocate_elements<Member>(arena_, n);
        if (size_ != 0) {
            std::memcpy(static_cast<void*>(fresh), data_, size_ * sizeof(Member));
        }
        free_elements(arena_, data_);
        data_ = fresh;
        capacity_ = static_cast<std::uint32_t>(n);
    }
}

void Object::build_index() {
    if (!index_) {
        index_.reset(new Index);
    }
    index_->rebuild(data_, size_);
}

// Returns size_ when the key is absent. A lookup does not build an index: without one it scans
// from the front.
std::size_t Object::find_index(std::string_view key) const {
    if (index_) {
        return index_->lookup(data_, size_, key);
    }
    for (std::size_t i = 0; i < size_; ++i) {
        if (data_[i].key == key) {
            return i;
        }
    }
    return size_;
}

// Replaces the value of the first member with this key, which keeps its place in the order, or
// appends a new member.
void Object::set(std::string_view key, Value value) {
    // Built before the lookup, so that filling a large object does not scan it again for each
    // added member.
    if (!index_ && size_ >= kIndexThreshold) {
        build_index();
    }
    std::size_t at = find_index(key);
    if (at < size_) {
        data_[at].value = std::move(value);
        return;
    }
    Key owned(key);  // before growing: key may be the text of a member
    if (size_ == capacity_) {
        grow(size_ + 1);
    }
    ::new (static_cast<void*>(data_ + size_)) Member{std::move(owned), std::move(value)};
    ++size_;
    if (index_) {
        // The same limit as in rebuild: with 64 slots the 31st member is still inserted, while the
        // 32nd leads to 128 slots.
        if ((size_ + 1) * 2 > index_->slots.size()) {
            index_->rebuild(data_, size_);
        } else {
            index_->insert(data_[size_ - 1].key, size_ - 1);
        }
    }
}

// The pointer refers into the member buffer and is good only until members are added, removed or
// moved. An absent key gives null.
const Value* Object::find(std::string_view key) const {
    std::size_t at = find_index(key);
    return at < size_ ? &data_[at].value : nullptr;
}

// The index can stay, because changing a value through this pointer does not affect any key.
Value* Object::find(std::string_view key) {
    std::size_t at = find_index(key);
    return at < size_ ? &data_[at].value : nullptr;
}

// Removes the first member with this key and keeps the order of the rest; a later duplicate then
// becomes the one that is found.
bool Object::erase(std::string_view key) {
    std::size_t at = find_index(key);
    if (at >= size_) {
        return false;
    }
    data_[at].~Member();
    std::memmove(static_cast<void*>(data_ + at), data_ + at + 1, (size_ - at - 1) * sizeof(Member));
    --size_;
    if (index_) {
        // Members behind the gap moved down by one, so their stored positions are out of date.
        index_->rebuild(data_, size_);
    }
    return true;
}

// Removes positions first up to but not including last. The end is clamped, so 3 to 9 of five
// members removes two; an empty range or one starting past the end does nothing.
void Object::erase_at(std::size_t first, std::size_t last) {
    if (first >= last || first >= size_) {
        return;
    }
    last = std::min<std::size_t>(last, size_);
    for (std::size_t i = first; i < last; ++i) {
        data_[i].~Member();
    }
    std::memmove(static_cast<void*>(data_ + first), data_ + last, (size_ - last) * sizeof(Member));
    size_ -= static_cast<std::uint32_t>(last - first);
    // Positions moved: the index is built again when next needed.
    index_.reset();
}

// A position past the end appends. The key is not looked up, so this can add a duplicate, of which
// find returns the first.
void Object::insert_at(std::size_t position, std::string_view key, Value value) {
    position = std::min<std::size_t>(position, size_);
    Key owned(key);  // before growing: key may be the text of a member
    if (size_ == capacity_) {
        grow(size_ + 1);
    }
    std::memmove(static_cast<void*>(data_ + position + 1), data_ + position,
                 (size_ - position) * sizeof(Member));
    ::new (static_cast<void*>(data_ + position)) Member{std::move(owned), std::move(value)};
    ++size_;
    index_.reset();
}

// i must be below the size, as it is not checked. Do not change the key through a reference kept
// across a call to set, which may have built a new index from the old key.
Member& Object::member_at(std::size_t i) {
    // The key may be changed through the reference: the index is built again when next needed.
    index_.reset();
    return data_[i];
}

void Object::clear() noexcept {
    destroy_members();
    index_.reset();
}

// Order counts: {"a":1,"b":2} and {"b":2,"a":1} are not equal.
bool operator==(const Object& a, const Object& b) {
    if (a.size_ != b.size_) {
        return false;
    }
    for (std::uint32_t i = 0; i < a.size_; ++i) {
        if (a.data_[i].key != b.data_[i].key || a.data_[i].value != b.data_[i].value) {
            return false;
        }
    }
    return true;
}

}  // namespace morvane::json
