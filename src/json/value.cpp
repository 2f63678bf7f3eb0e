#include "json/value.h"

#include "json/block_pool.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace morvane::json {

// ---------------------------------------------------------------------------------------------
// Value

Value::Value() noexcept : i_(0) {}
Value::Value(std::nullptr_t) noexcept : i_(0) {}
Value::Value(bool b) noexcept : kind_(Kind::Bool), b_(b) {}
Value::Value(double d) noexcept : kind_(Kind::Double), d_(d) {}
Value::Value(std::int64_t i) : kind_(Kind::Integer), i_(i) {}
Value::Value(std::string s) : kind_(Kind::String), s_(detail::new_block<std::string>(std::move(s))) {}
Value::Value(Array a)
    : kind_(Kind::Array), a_(a.empty() ? nullptr : detail::new_block<Array>(std::move(a))) {}
Value::Value(Object o)
    : kind_(Kind::Object), o_(o.empty() ? nullptr : detail::new_block<Object>(std::move(o))) {}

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
    while (rest.size() > 1 && rest.front() == '0') {
        rest.remove_prefix(1);
    }
    // Up to 18 digits always fit; 19 digits may; more never do.
    if (rest.size() <= 19) {
        std::uint64_t magnitude = 0;
        for (char c : rest) {
            magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
        }
        constexpr std::uint64_t kMaxPositive = static_cast<std::uint64_t>(INT64_MAX);
        if (rest.size() < 19 || magnitude <= kMaxPositive + (negative ? 1 : 0)) {
            if (!negative) {
                return Value(static_cast<std::int64_t>(magnitude));
            }
            // Two's complement negation also covers INT64_MIN.
            return Value(static_cast<std::int64_t>(0 - magnitude));
        }
    }
    Value v;
    v.kind_ = Kind::Integer;
    v.big_int_ = true;
    std::string text;
    text.reserve(rest.size() + 1);
    if (negative) {
        text.push_back('-');
    }
    text.append(rest);
    v.big_ = detail::new_block<std::string>(std::move(text));
    return v;
}

Value::Value(const Value& other) : i_(0) {
    copy_from(other);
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
thread_local int t_release_depth = 0;

}  // namespace

void Value::destroy() noexcept {
    switch (kind_) {
        case Kind::Integer:
            if (big_int_) {
                detail::delete_block(big_);
            }
            break;
        case Kind::String:
            detail::delete_block(s_);
            break;
        case Kind::Array:
        case Kind::Object:
            if (a_ != nullptr) {
                if (t_release_depth >= kRecursiveReleaseDepth) {
                    release_deep(*this);
                }
                ++t_release_depth;
                if (kind_ == Kind::Array) {
                    detail::delete_block(a_);
                } else {
                    detail::delete_block(o_);
                }
                --t_release_depth;
            }
            break;
        default:
            break;
    }
    kind_ = Kind::Null;
    big_int_ = false;
    i_ = 0;
}

// Moves every nested container out of root onto a work list and frees them one by one, each
// stripped of its own nested containers first: no recursion however deep root is.
void Value::release_deep(Value& root) noexcept {
    std::vector<Value> pending;
    auto detach = [&pending](Value& v) {
        if (v.kind_ == Kind::Array && v.a_ != nullptr) {
            for (Value& child : *v.a_) {
                if (child.is_container()) {
                    pending.push_back(std::move(child));
                }
            }
        } else if (v.kind_ == Kind::Object && v.o_ != nullptr) {
            for (Member& member : *v.o_) {
                if (member.value.is_container()) {
                    pending.push_back(std::move(member.value));
                }
            }
        }
    };
    const int saved_depth = t_release_depth;
    t_release_depth = 0;
    try {
        detach(root);
        while (!pending.empty()) {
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
    // *this is null here.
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
            if (other.big_int_) {
                big_ = detail::new_block<std::string>(*other.big_);
            } else {
                i_ = other.i_;
            }
            break;
        case Kind::String:
            s_ = detail::new_block<std::string>(*other.s_);
            break;
        case Kind::Array:
            a_ = other.a_ ? detail::new_block<Array>(*other.a_) : nullptr;
            break;
        case Kind::Object:
            o_ = other.o_ ? detail::new_block<Object>(*other.o_) : nullptr;
            break;
    }
    kind_ = other.kind_;
    big_int_ = other.big_int_;
}

void Value::move_from(Value&& other) noexcept {
    // *this is null here; every alternative is trivially relocatable through the 8 union bytes.
    kind_ = other.kind_;
    big_int_ = other.big_int_;
    i_ = other.i_;
    other.kind_ = Kind::Null;
    other.big_int_ = false;
    other.i_ = 0;
}

std::string Value::integer_text() const {
    if (big_int_) {
        return *big_;
    }
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, i_);
    return std::string(buf, r.ptr);
}

const Array& Value::empty_array() noexcept {
    static const Array empty;
    return empty;
}

const Object& Value::empty_object() noexcept {
    static const Object empty;
    return empty;
}

Array& Value::as_array() {
    if (!a_) {
        a_ = detail::new_block<Array>();
    }
    return *a_;
}

Object& Value::as_object() {
    if (!o_) {
        o_ = detail::new_block<Object>();
    }
    return *o_;
}

bool operator==(const Value& a, const Value& b) {
    if (a.kind_ != b.kind_) {
        return false;
    }
    switch (a.kind_) {
        case Value::Kind::Null:
            return true;
        case Value::Kind::Bool:
            return a.b_ == b.b_;
        case Value::Kind::Double:
            if (std::isnan(a.d_) && std::isnan(b.d_)) {
                return true;
            }
            return std::bit_cast<std::uint64_t>(a.d_) == std::bit_cast<std::uint64_t>(b.d_);
        case Value::Kind::Integer:
            if (a.big_int_ != b.big_int_) {
                return false;
            }
            return a.big_int_ ? *a.big_ == *b.big_ : a.i_ == b.i_;
        case Value::Kind::String:
            return *a.s_ == *b.s_;
        case Value::Kind::Array:
            return a.as_array() == b.as_array();
        case Value::Kind::Object:
            return a.as_object() == b.as_object();
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Object

namespace {

// Objects with at least this many members get a hash index; smaller ones are scanned.
constexpr std::size_t kIndexThreshold = 16;
constexpr std::uint32_t kEmptySlot = 0xFFFFFFFFu;

std::size_t hash_key(std::string_view key) noexcept {
    return std::hash<std::string_view>{}(key);
}

}  // namespace

// Open addressing over member positions; a slot holds the position of a member, so the index
// survives reallocation of the member vector.
struct Object::Index {
    std::vector<std::uint32_t> slots;  // size is a power of two
    std::size_t mask = 0;

    void rebuild(const std::vector<Member>& members) {
        std::size_t capacity = 64;
        while (capacity < members.size() * 2 + 2) {
            capacity *= 2;
        }
        slots.assign(capacity, kEmptySlot);
        mask = capacity - 1;
        for (std::size_t i = 0; i < members.size(); ++i) {
            insert(members[i].key, static_cast<std::uint32_t>(i));
        }
    }

    void insert(std::string_view key, std::uint32_t position) {
        std::size_t slot = hash_key(key) & mask;
        while (slots[slot] != kEmptySlot) {
            slot = (slot + 1) & mask;
        }
        slots[slot] = position;
    }

    std::size_t lookup(const std::vector<Member>& members, std::string_view key) const {
        std::size_t slot = hash_key(key) & mask;
        while (slots[slot] != kEmptySlot) {
            if (members[slots[slot]].key == key) {
                return slots[slot];
            }
            slot = (slot + 1) & mask;
        }
        return members.size();
    }
};

void Object::IndexDeleter::operator()(Index* index) const noexcept {
    delete index;
}

Object::Object() = default;

Object::Object(const Object& other) : members_(other.members_) {}

Object::Object(Object&& other) noexcept
    : members_(std::move(other.members_)), index_(std::move(other.index_)) {}

Object::Object(std::vector<Member>&& distinct_members) noexcept : members_(std::move(distinct_members)) {}

Object& Object::operator=(const Object& other) {
    if (this != &other) {
        Object copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Object& Object::operator=(Object&& other) noexcept {
    if (this != &other) {
        // Keep the old members alive until the assignment is done: other may be one of them.
        std::vector<Member> old = std::move(members_);
        members_ = std::move(other.members_);
        index_ = std::move(other.index_);
        other.members_.clear();
        other.index_.reset();
    }
    return *this;
}

Object::~Object() = default;

void Object::build_index() {
    if (!index_) {
        index_.reset(new Index);
    }
    index_->rebuild(members_);
}

std::size_t Object::find_index(std::string_view key) const {
    if (index_) {
        return index_->lookup(members_, key);
    }
    for (std::size_t i = 0; i < members_.size(); ++i) {
        if (members_[i].key == key) {
            return i;
        }
    }
    return members_.size();
}

void Object::set(std::string key, Value value) {
    if (!index_ && members_.size() >= kIndexThreshold) {
        build_index();
    }
    std::size_t at = find_index(key);
    if (at < members_.size()) {
        members_[at].value = std::move(value);
        return;
    }
    members_.push_back(Member{std::move(key), std::move(value)});
    if (index_) {
        if ((members_.size() + 1) * 2 > index_->slots.size()) {
            index_->rebuild(members_);
        } else {
            index_->insert(members_.back().key, static_cast<std::uint32_t>(members_.size() - 1));
        }
    }
}

const Value* Object::find(std::string_view key) const {
    std::size_t at = find_index(key);
    return at < members_.size() ? &members_[at].value : nullptr;
}

Value* Object::find(std::string_view key) {
    std::size_t at = find_index(key);
    return at < members_.size() ? &members_[at].value : nullptr;
}

bool Object::erase(std::string_view key) {
    std::size_t at = find_index(key);
    if (at >= members_.size()) {
        return false;
    }
    members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(at));
    if (index_) {
        index_->rebuild(members_);
    }
    return true;
}

void Object::clear() noexcept {
    members_.clear();
    index_.reset();
}

bool operator==(const Object& a, const Object& b) {
    if (a.members_.size() != b.members_.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.members_.size(); ++i) {
        if (a.members_[i].key != b.members_[i].key || a.members_[i].value != b.members_[i].value) {
            return false;
        }
    }
    return true;
}

}  // namespace morvane::json
