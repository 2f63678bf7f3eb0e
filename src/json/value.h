// The document value: null, bool, integer (exact at any size), double, string (UTF-8), array and
// object (members in insertion order; a repeated key keeps its first position and takes the last
// value). No Qt here: this header is shared by the GUI, the command-line tool and the converters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvane::json {

class Value;
class Object;
using Array = std::vector<Value>;

namespace detail {
class Parser;
}

class Value {
public:
    enum class Kind : std::uint8_t { Null, Bool, Integer, Double, String, Array, Object };

    Value() noexcept;  // null
    Value(std::nullptr_t) noexcept;
    Value(bool b) noexcept;
    Value(double d) noexcept;
    Value(std::int64_t i);
    Value(int i) : Value(static_cast<std::int64_t>(i)) {}
    Value(std::string s);
    Value(std::string_view s) : Value(std::string(s)) {}
    Value(const char* s) : Value(std::string(s)) {}
    Value(Array a);
    Value(Object o);

    // An integer from its decimal text: an optional '-' and one or more ASCII digits (leading
    // zeros are dropped, "-0" becomes 0). Returns null when the text is not of that form.
    static Value integer_from_text(std::string_view digits);

    Value(const Value& other);
    Value(Value&& other) noexcept;
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;
    ~Value();

    Kind kind() const noexcept;
    bool is_null() const noexcept { return kind() == Kind::Null; }
    bool is_bool() const noexcept { return kind() == Kind::Bool; }
    bool is_integer() const noexcept { return kind() == Kind::Integer; }
    bool is_double() const noexcept { return kind() == Kind::Double; }
    bool is_number() const noexcept { return is_integer() || is_double(); }
    bool is_string() const noexcept { return kind() == Kind::String; }
    bool is_array() const noexcept { return kind() == Kind::Array; }
    bool is_object() const noexcept { return kind() == Kind::Object; }
    bool is_container() const noexcept { return is_array() || is_object(); }

    bool as_bool() const;                  // precondition: is_bool()
    double as_double() const;              // precondition: is_double()
    bool integer_fits_int64() const;       // precondition: is_integer()
    std::int64_t as_int64() const;         // precondition: is_integer() && integer_fits_int64()
    std::string integer_text() const;      // precondition: is_integer(); "-" and decimal digits
    const std::string& as_string() const;  // precondition: is_string()
    const Array& as_array() const;         // precondition: is_array()
    Array& as_array();
    const Object& as_object() const;  // precondition: is_object()
    Object& as_object();

    // Deep equality. Doubles compare by bit pattern apart from NaN == NaN, so that -0.0 != 0.0
    // and a round trip through text can be checked exactly. An integer never equals a double.
    friend bool operator==(const Value& a, const Value& b);
    friend bool operator!=(const Value& a, const Value& b) { return !(a == b); }

private:
    struct Impl;
    void destroy() noexcept;
    void copy_from(const Value& other);
    void move_from(Value&& other) noexcept;
    bool owns_storage() const noexcept { return kind_ >= Kind::String || big_int_; }
    static void release_deep(Value& root) noexcept;
    static const Array& empty_array() noexcept;
    static const Object& empty_object() noexcept;

    // Storage is private to value.cpp; the layout below is only what the header must know.
    // Every alternative fits in the 8 union bytes, so a move copies 16 bytes and nulls the source.
    Kind kind_ = Kind::Null;
    bool big_int_ = false;  // Integer held as decimal text in big_ (outside the int64 range)
    union {
        bool b_;
        double d_;
        std::int64_t i_;
        std::string* big_;  // integer outside int64: its canonical decimal text
        std::string* s_;
        Array* a_;   // null for an empty array until it is changed through as_array()
        Object* o_;  // null for an empty object until it is changed through as_object()
    };
};

inline Value::Kind Value::kind() const noexcept {
    return kind_;
}

inline Value::Value(Value&& other) noexcept : kind_(other.kind_), big_int_(other.big_int_), i_(other.i_) {
    other.kind_ = Kind::Null;
    other.big_int_ = false;
    other.i_ = 0;
}

inline Value& Value::operator=(Value&& other) noexcept {
    // Works for self-assignment and for other living inside *this: the old content is released
    // only after the new one has been taken.
    Value taken(std::move(other));
    std::swap(kind_, taken.kind_);
    std::swap(big_int_, taken.big_int_);
    std::swap(i_, taken.i_);
    return *this;
}

inline bool Value::as_bool() const {
    return b_;
}

inline double Value::as_double() const {
    return d_;
}

inline bool Value::integer_fits_int64() const {
    return !big_int_;
}

inline std::int64_t Value::as_int64() const {
    return i_;
}

inline const std::string& Value::as_string() const {
    return *s_;
}

inline Value::~Value() {
    if (owns_storage()) {
        destroy();
    }
}

struct Member {
    std::string key;
    Value value;
};

// Ordered object. Lookup by key is linear for small objects and goes through a hash index, built
// on demand, for large ones, so that filling an object with n members costs O(n).
// set() builds the index once an object grows past a few members; find() uses it when present
// and scans otherwise (a const lookup never builds it, so shared documents stay read-only).
// Handing out a mutable iterator drops the index, since keys may then be renamed.
class Object {
public:
    Object();
    Object(const Object& other);
    Object(Object&& other) noexcept;
    Object& operator=(const Object& other);
    Object& operator=(Object&& other) noexcept;
    ~Object();

    std::size_t size() const noexcept { return members_.size(); }
    bool empty() const noexcept { return members_.empty(); }
    void reserve(std::size_t n) { members_.reserve(n); }

    // Inserts a new member at the end, or replaces the value of the existing member with this key
    // in place (the member keeps its first position).
    void set(std::string key, Value value);
    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);

    using const_iterator = std::vector<Member>::const_iterator;
    using iterator = std::vector<Member>::iterator;
    const_iterator begin() const noexcept { return members_.begin(); }
    const_iterator end() const noexcept { return members_.end(); }
    iterator begin() noexcept {
        index_.reset();
        return members_.begin();
    }
    iterator end() noexcept { return members_.end(); }
    const Member& operator[](std::size_t i) const { return members_[i]; }

    // The members in order.
    const std::vector<Member>& members() const noexcept { return members_; }
    // Removes the member with this key, keeping the order of the others. False when absent.
    bool erase(std::string_view key);
    void clear() noexcept;

    friend bool operator==(const Object& a, const Object& b);
    friend bool operator!=(const Object& a, const Object& b) { return !(a == b); }

private:
    friend class detail::Parser;
    // Takes members whose keys are known to be distinct (the reader has merged repeats).
    explicit Object(std::vector<Member>&& distinct_members) noexcept;
    void build_index();
    std::size_t find_index(std::string_view key) const;  // size() when absent

    struct Index;
    struct IndexDeleter {
        void operator()(Index* index) const noexcept;
    };
    std::vector<Member> members_;
    std::unique_ptr<Index, IndexDeleter> index_;  // present only for large objects
};

inline const Array& Value::as_array() const {
    return a_ ? *a_ : empty_array();
}

inline const Object& Value::as_object() const {
    return o_ ? *o_ : empty_object();
}

}  // namespace morvane::json
