// The document value: null, bool, integer (exact at any size), double, string (UTF-8), array and
// object (members in insertion order; a repeated key keeps its first position and takes the last
// value). No Qt here: this header is shared by the GUI, the command-line tool and the converters.
//
// Storage. A value built in code owns its parts on the heap. A document read by the reader keeps
// all of its parts (strings, keys, arrays, objects, long integers) in one arena that belongs to the
// top-level value: reading allocates a few large chunks instead of one block per part, and freeing
// the document frees those chunks. The arena never outlives its use and is never shared:
// - moving the top-level value moves the arena with it;
// - copying any value, or moving a part out of a document, makes a deep heap copy, so a value taken
//   out of a document stays valid after the document is gone;
// - the parts of a document can be changed in place like any other value (their new parts live on
//   the heap or in the arena and are freed with the document).
// A document is not thread-safe as a whole; its copies are independent of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace morvane::json {

class Value;
class Array;
class Object;
struct Member;

namespace detail {
class Arena;
class Parser;
}  // namespace detail

// Read-only text of a string value: a std::string_view over the value's UTF-8 bytes (valid while the
// value lives and is not changed) that also converts to std::string.
class String : public std::string_view {
public:
    constexpr String() noexcept = default;
    constexpr String(const char* data, std::size_t size) noexcept : std::string_view(data, size) {}
    constexpr String(std::string_view text) noexcept : std::string_view(text) {}
    constexpr String(const char* text) noexcept : std::string_view(text) {}
    operator std::string() const { return std::string(data(), size()); }
    std::string str() const { return std::string(data(), size()); }
};

std::string operator+(const std::string& a, const String& b);
std::string operator+(const String& a, const std::string& b);
std::string operator+(const char* a, const String& b);
std::string operator+(const String& a, const char* b);
std::string operator+(char a, const String& b);
std::string operator+(const String& a, char b);
std::string operator+(const String& a, const String& b);

// The key of an object member: text like String, owning its bytes (or keeping them in the arena of
// the document it belongs to). Assignable from any text.
class Key : public String {
public:
    Key() noexcept : String("", 0) {}
    Key(std::string_view text) { assign_copy(text); }
    Key(const std::string& text) : Key(std::string_view(text)) {}
    Key(const char* text) : Key(std::string_view(text)) {}
    Key(const Key& other) : Key(std::string_view(other)) {}
    Key(Key&& other) noexcept;
    Key& operator=(const Key& other) { return *this = std::string_view(other); }
    Key& operator=(Key&& other) noexcept;
    Key& operator=(std::string_view text);
    Key& operator=(const std::string& text) { return *this = std::string_view(text); }
    Key& operator=(const char* text) { return *this = std::string_view(text); }
    ~Key() { std::free(owned_); }

private:
    friend class detail::Parser;
    struct Borrowed {};
    Key(Borrowed, const char* data, std::size_t size) noexcept : String(data, size) {}
    void assign_copy(std::string_view text);
    char* owned_ = nullptr;  // the bytes when this key owns them
};

class Value {
public:
    enum class Kind : std::uint8_t { Null, Bool, Integer, Double, String, Array, Object };

    Value() noexcept : i_(0) {}  // null
    Value(std::nullptr_t) noexcept : i_(0) {}
    Value(bool b) noexcept : kind_(Kind::Bool), i_(0) { b_ = b; }
    Value(double d) noexcept : kind_(Kind::Double), d_(d) {}
    Value(std::int64_t i) noexcept : kind_(Kind::Integer), i_(i) {}
    Value(int i) noexcept : Value(static_cast<std::int64_t>(i)) {}
    Value(std::string_view s);
    Value(const std::string& s) : Value(std::string_view(s)) {}
    Value(const char* s) : Value(std::string_view(s)) {}
    Value(Array a);
    Value(Object o);

    // An integer from its decimal text: an optional '-' and one or more ASCII digits (leading
    // zeros are dropped, "-0" becomes 0). Returns null when the text is not of that form.
    static Value integer_from_text(std::string_view digits);

    Value(const Value& other) : i_(0) { copy_from(other); }
    Value(Value&& other) noexcept;
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;
    ~Value() {
        if (owns_parts()) {
            destroy();
        }
    }

    Kind kind() const noexcept { return kind_; }
    bool is_null() const noexcept { return kind() == Kind::Null; }
    bool is_bool() const noexcept { return kind() == Kind::Bool; }
    bool is_integer() const noexcept { return kind() == Kind::Integer; }
    bool is_double() const noexcept { return kind() == Kind::Double; }
    bool is_number() const noexcept { return is_integer() || is_double(); }
    bool is_string() const noexcept { return kind() == Kind::String; }
    bool is_array() const noexcept { return kind() == Kind::Array; }
    bool is_object() const noexcept { return kind() == Kind::Object; }
    bool is_container() const noexcept { return is_array() || is_object(); }

    bool as_bool() const { return b_; }                                  // precondition: is_bool()
    double as_double() const { return d_; }                              // precondition: is_double()
    bool integer_fits_int64() const { return !(flags_ & kBigInteger); }  // precondition: is_integer()
    std::int64_t as_int64() const { return i_; }  // precondition: is_integer() && integer_fits_int64()
    std::string integer_text() const;             // precondition: is_integer(); "-" and decimal digits
    String as_string() const { return String(chars_, length_); }  // precondition: is_string()
    const Array& as_array() const;                                // precondition: is_array()
    Array& as_array();
    const Object& as_object() const;  // precondition: is_object()
    Object& as_object();

    // Deep equality. Doubles compare by bit pattern apart from NaN == NaN, so that -0.0 != 0.0
    // and a round trip through text can be checked exactly. An integer never equals a double.
    friend bool operator==(const Value& a, const Value& b);
    friend bool operator!=(const Value& a, const Value& b) { return !(a == b); }

private:
    friend class detail::Parser;
    friend class Array;
    friend class Object;

    static constexpr std::uint8_t kBigInteger = 1;  // Integer held as decimal text in chars_
    static constexpr std::uint8_t kInArena = 2;     // the parts live in a document's arena
    static constexpr std::uint8_t kArenaRoot = 4;   // top-level value of a document: owns the arena

    bool owns_parts() const noexcept { return kind_ >= Kind::String || (flags_ & kBigInteger); }
    void destroy() noexcept;
    void copy_from(const Value& other);  // *this is null
    void set_text(std::string_view text);
    void steal(Value& other) noexcept {
        kind_ = other.kind_;
        flags_ = other.flags_;
        length_ = other.length_;
        i_ = other.i_;
        other.kind_ = Kind::Null;
        other.flags_ = 0;
        other.length_ = 0;
        other.i_ = 0;
    }
    static void release_deep(Value& root) noexcept;
    void mark_changed() noexcept;

    // 16 bytes; a value that owns its parts on the heap moves by copying them.
    Kind kind_ = Kind::Null;
    std::uint8_t flags_ = 0;
    std::uint32_t length_ = 0;  // bytes of a string or of a long integer's text
    union {
        bool b_;
        double d_;
        std::int64_t i_;
        const char* chars_;  // string or long integer text, followed by a NUL byte
        Array* a_;           // null for an empty array until it is changed through as_array()
        Object* o_;          // null for an empty object until it is changed through as_object()
    };
};

inline Value::Value(Value&& other) noexcept : i_(0) {
    if (other.flags_ & kInArena) [[unlikely]] {
        // A part of a document leaves it: it gets its own copy.
        copy_from(other);
        other.kind_ = Kind::Null;
        other.flags_ = 0;
        other.length_ = 0;
        other.i_ = 0;
    } else {
        steal(other);
    }
}

inline Value& Value::operator=(Value&& other) noexcept {
    // Works for self-assignment and for other living inside *this: the old content is released
    // only after the new one has been taken.
    Value taken(std::move(other));
    std::swap(kind_, taken.kind_);
    std::swap(flags_, taken.flags_);
    std::swap(length_, taken.length_);
    std::swap(i_, taken.i_);
    return *this;
}

// Ordered sequence of values, with the interface of a std::vector<Value>.
class Array {
public:
    using value_type = Value;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = Value&;
    using const_reference = const Value&;
    using pointer = Value*;
    using const_pointer = const Value*;
    using iterator = Value*;
    using const_iterator = const Value*;

    Array() noexcept = default;
    Array(std::initializer_list<Value> values);
    Array(const Array& other);
    Array(Array&& other) noexcept;
    Array& operator=(const Array& other);
    Array& operator=(Array&& other) noexcept;
    ~Array();

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    std::size_t capacity() const noexcept { return capacity_; }
    void reserve(std::size_t n);

    Value* data() noexcept { return data_; }
    const Value* data() const noexcept { return data_; }
    iterator begin() noexcept { return data_; }
    iterator end() noexcept { return data_ + size_; }
    const_iterator begin() const noexcept { return data_; }
    const_iterator end() const noexcept { return data_ + size_; }
    const_iterator cbegin() const noexcept { return data_; }
    const_iterator cend() const noexcept { return data_ + size_; }
    Value& operator[](std::size_t i) noexcept { return data_[i]; }
    const Value& operator[](std::size_t i) const noexcept { return data_[i]; }
    Value& at(std::size_t i);
    const Value& at(std::size_t i) const;
    Value& front() noexcept { return data_[0]; }
    const Value& front() const noexcept { return data_[0]; }
    Value& back() noexcept { return data_[size_ - 1]; }
    const Value& back() const noexcept { return data_[size_ - 1]; }

    void push_back(const Value& v) { emplace_back(v); }
    void push_back(Value&& v) { emplace_back(std::move(v)); }
    template <typename... Args>
    Value& emplace_back(Args&&... args) {
        Value v(std::forward<Args>(args)...);  // before growing: args may live in this array
        if (size_ == capacity_) {
            grow(size_ + 1);
        }
        Value* slot = data_ + size_;
        ::new (static_cast<void*>(slot)) Value(std::move(v));
        ++size_;
        return *slot;
    }
    void pop_back() noexcept;
    iterator insert(const_iterator position, Value v);
    template <typename InputIt>
    iterator insert(const_iterator position, InputIt first, InputIt last) {
        const std::size_t at = static_cast<std::size_t>(position - data_);
        Array items;  // first..last may point into this array
        for (; first != last; ++first) {
            items.emplace_back(*first);
        }
        if (items.size_ == 0) {
            return data_ + at;
        }
        reserve(size_ + items.size_);
        std::memmove(static_cast<void*>(data_ + at + items.size_), data_ + at, (size_ - at) * sizeof(Value));
        std::memcpy(static_cast<void*>(data_ + at), items.data_, items.size_ * sizeof(Value));
        size_ += items.size_;
        items.size_ = 0;  // the values now belong to this array
        return data_ + at;
    }
    iterator erase(const_iterator position);
    iterator erase(const_iterator first, const_iterator last);
    void resize(std::size_t n);
    void clear() noexcept;

    friend bool operator==(const Array& a, const Array& b);
    friend bool operator!=(const Array& a, const Array& b) { return !(a == b); }

private:
    friend class Value;
    friend class detail::Parser;
    void grow(std::size_t at_least);
    void take_elements_of(Array& other);  // *this is empty and has no buffer
    void destroy_elements() noexcept;

    Value* data_ = nullptr;
    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = 0;
    detail::Arena* arena_ = nullptr;  // set for an array of a document: its buffers come from there
};

struct Member {
    Key key;
    Value value;
};

// Ordered object. Lookup by key is linear for small objects and goes through a hash index, built
// on demand, for large ones, so that filling an object with n members costs O(n).
// set() builds the index once an object grows past a few members; find() uses it when present
// and scans otherwise (a const lookup never builds it, so shared documents stay read-only).
// Handing out a mutable iterator drops the index, since keys may then be renamed.
class Object {
public:
    Object() noexcept = default;
    Object(const Object& other);
    Object(Object&& other) noexcept;
    Object& operator=(const Object& other);
    Object& operator=(Object&& other) noexcept;
    ~Object();

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    void reserve(std::size_t n);

    // Inserts a new member at the end, or replaces the value of the existing member with this key
    // in place (the member keeps its first position).
    void set(std::string_view key, Value value);
    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);

    using const_iterator = const Member*;
    using iterator = Member*;
    const_iterator begin() const noexcept { return data_; }
    const_iterator end() const noexcept { return data_ + size_; }
    iterator begin() noexcept {
        index_.reset();
        return data_;
    }
    iterator end() noexcept { return data_ + size_; }
    const Member& operator[](std::size_t i) const { return data_[i]; }

    // The members in order.
    std::span<const Member> members() const noexcept { return {data_, size_}; }
    // Removes the member with this key, keeping the order of the others. False when absent.
    bool erase(std::string_view key);
    // Removes the members at positions [first, last), keeping the order of the others.
    void erase_at(std::size_t first, std::size_t last);
    // Inserts a member at `position` (at most size()), the members from there on moving up one
    // place. The caller sees to it that no member has this key yet.
    void insert_at(std::size_t position, std::string_view key, Value value);
    // The member at position `i`, to change in place (its key too).
    Member& member_at(std::size_t i);
    // The position of the member with this key; size() when absent.
    std::size_t position_of(std::string_view key) const { return find_index(key); }
    void clear() noexcept;

    friend bool operator==(const Object& a, const Object& b);
    friend bool operator!=(const Object& a, const Object& b) { return !(a == b); }

private:
    friend class Value;
    friend class detail::Parser;
    void build_index();
    std::size_t find_index(std::string_view key) const;  // size() when absent
    void grow(std::size_t at_least);
    void take_members_of(Object& other);  // *this is empty and has no buffer
    void destroy_members() noexcept;

    struct Index;
    struct IndexDeleter {
        void operator()(Index* index) const noexcept;
    };
    Member* data_ = nullptr;
    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = 0;
    detail::Arena* arena_ = nullptr;              // set for an object of a document
    std::unique_ptr<Index, IndexDeleter> index_;  // present only for large objects
};

const Array& empty_array() noexcept;
const Object& empty_object() noexcept;

inline const Array& Value::as_array() const {
    return a_ ? *a_ : empty_array();
}

inline const Object& Value::as_object() const {
    return o_ ? *o_ : empty_object();
}

}  // namespace morvane::json
