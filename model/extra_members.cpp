// Further members held by value behind a pointer, so block.h need not know their type.
#include "extra_members.h"

namespace posquill {

Extra::Extra() noexcept = default;
// A copy gets its own members, so editing one never changes the other; an empty one stays without
// allocation.
Extra::Extra(const Extra& other)
    : members_(other.members_ ? std::make_unique<ExtraMembers>(*other.members_) : nullptr) {}
Extra::Extra(Extra&& other) noexcept = default;
Extra& Extra::operator=(const Extra& other) {
    // Assigning an object to itself keeps its members without copying them.
    if (this != &other)
        members_ = other.members_ ? std::make_unique<ExtraMembers>(*other.members_) : nullptr;
    return *this;
}
Extra& Extra::operator=(Extra&& other) noexcept = default;
Extra::~Extra() = default;

std::size_t Extra::size() const noexcept {
    return members_ ? members_->list.size() : 0;
}

bool Extra::operator==(const Extra& other) const {
    // After edit() an empty object may still hold a list, so emptiness is compared by size first,
    // and the pointers are only read when both hold members.
    if (size() == 0 || other.size() == 0)
        return size() == other.size();
    return *members_ == *other.members_;
}

ExtraMembers& Extra::edit() {
    if (!members_)
        members_ = std::make_unique<ExtraMembers>();
    return *members_;
}

detail::Json extra_json(const Extra& extra) {
    // With no members held, an empty object is made without allocating any.
    return extra.members() ? detail::object_of(detail::Members(extra.members()->list))
                           : detail::Json::object();
}

} // namespace posquill
