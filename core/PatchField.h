#pragma once

#include <optional>
#include <utility>

namespace wrenfold {

// A command member that may be absent, given as null, or given a value. The three differ:
// in an edit, a workItemId of null removes the link while an absent one keeps it.
template <typename T> class PatchField {
public:
    PatchField() = default; // absent
    // Implicit, so that `patch.notes = "text"` reads naturally.
    PatchField(T value) : state_(State::Value), value_(std::move(value)) {}
    static PatchField null() {
        PatchField field;
        field.state_ = State::Null;
        return field;
    }

    bool isAbsent() const { return state_ == State::Absent; }
    bool isNull() const { return state_ == State::Null; }
    bool isPresent() const { return state_ != State::Absent; }
    bool hasValue() const { return state_ == State::Value; }
    // The value, or null when absent or null.
    const T* get() const { return hasValue() ? &*value_ : nullptr; }
    // Absent or null: none.
    std::optional<T> toOptional() const { return hasValue() ? value_ : std::nullopt; }

    bool operator==(const PatchField&) const = default;

private:
    enum class State { Absent, Null, Value };
    State state_ = State::Absent;
    std::optional<T> value_;
};

} // namespace wrenfold
