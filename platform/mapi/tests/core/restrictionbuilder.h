// Builds restrictions for tests; the builder owns every part.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "mapi/mapidefs.h"

namespace mapitest {

// Restrictions are returned by value, but the values, strings and nested restrictions they point
// to stay in the builder's deques. A result is therefore usable only while its builder lives, and
// may be copied freely until then. Nothing is released earlier, so one builder can serve many
// cases.
class RestrictionBuilder {
public:
    SRestriction Content(ULONG tag, const char* text, ULONG fuzzy) {
        SRestriction r{};
        r.rt = RES_CONTENT;
        // The value is always tagged as a single 8-bit string under the same property ID, while
        // the restriction keeps the caller's tag. With a multi-valued tag the two types differ,
        // which is how one word is matched against a list.
        r.res.resContent = {fuzzy, tag, Value(PROP_TAG(PT_STRING8, PROP_ID(tag)), text)};
        return r;
    }
    SRestriction ContentBin(ULONG tag, const std::string& bytes, ULONG fuzzy) {
        SRestriction r{};
        r.rt = RES_CONTENT;
        r.res.resContent = {fuzzy, tag, BinValue(tag, bytes)};
        return r;
    }
    SRestriction Property(ULONG relop, ULONG tag, const char* text) {
        SRestriction r{};
        r.rt = RES_PROPERTY;
        r.res.resProperty = {relop, tag, Value(PROP_TAG(PT_STRING8, PROP_ID(tag)), text)};
        return r;
    }
    SRestriction PropertyLong(ULONG relop, ULONG tag, LONG value) {
        // The reference stays good after later additions, since a deque does not move its elements
        // when it grows at the end.
        SPropValue& v = m_values.emplace_back();
        v = SPropValue{};
        // The tag is taken as given, so the caller has to pass one whose type is a long.
        v.ulPropTag = tag;
        v.Value.l = value;
        SRestriction r{};
        r.rt = RES_PROPERTY;
        r.res.resProperty = {relop, tag, &v};
        return r;
    }
    SRestriction PropertyBin(ULONG relop, ULONG tag, const std::string& bytes) {
        SRestriction r{};
        r.rt = RES_PROPERTY;
        r.res.resProperty = {relop, tag, BinValue(tag, bytes)};
        return r;
    }
    SRestriction Compare(ULONG relop, ULONG tag1, ULONG tag2) {
        SRestriction r{};
        r.rt = RES_COMPAREPROPS;
        r.res.resCompareProps = {relop, tag1, tag2};
        return r;
    }
    SRestriction BitMask(ULONG relBMR, ULONG tag, ULONG mask) {
        SRestriction r{};
        r.rt = RES_BITMASK;
        r.res.resBitMask = {relBMR, tag, mask};
        return r;
    }
    SRestriction Size(ULONG relop, ULONG tag, ULONG cb) {
        SRestriction r{};
        r.rt = RES_SIZE;
        r.res.resSize = {relop, tag, cb};
        return r;
    }
    SRestriction Exist(ULONG tag) {
        SRestriction r{};
        r.rt = RES_EXIST;
        r.res.resExist = {0, tag, 0};
        return r;
    }
    SRestriction And(std::vector<SRestriction> parts) { return Group(RES_AND, std::move(parts)); }
    SRestriction Or(std::vector<SRestriction> parts) { return Group(RES_OR, std::move(parts)); }
    SRestriction Not(SRestriction inner) {
        SRestriction r{};
        r.rt = RES_NOT;
        // The inner restriction is copied into a vector of one, giving it an address that outlives
        // the argument. The copy is shallow; its own parts are already in the builder.
        r.res.resNot = {0, &m_groups.emplace_back(std::vector<SRestriction>{inner})[0]};
        return r;
    }
    SRestriction Comment(const SRestriction* inner) {
        SRestriction r{};
        r.rt = RES_COMMENT;
        SPropValue* note = Value(PR_COMMENT, "a note");
        // A null argument stays null and gives a comment with no restriction inside.
        const SRestriction* stored =
            inner ? &m_groups.emplace_back(std::vector<SRestriction>{*inner})[0] : nullptr;
        r.res.resComment = {1, const_cast<SRestriction*>(stored), note};
        return r;
    }

private:
    SRestriction Group(ULONG rt, std::vector<SRestriction> parts) {
        SRestriction r{};
        r.rt = rt;
        auto& stored = m_groups.emplace_back(std::move(parts));
        // Also used for RES_OR: the AND and OR members both consist of a count and a list. An
        // empty group gets count 0 and a null list.
        r.res.resAnd = {static_cast<ULONG>(stored.size()),
                        stored.empty() ? nullptr : stored.data()};
        return r;
    }
    SPropValue* Value(ULONG tag, const char* text) {
        SPropValue& v = m_values.emplace_back();
        v = SPropValue{};
        v.ulPropTag = tag;
        // The pointer is taken from the stored string, not from the argument, so callers may pass
        // temporary text.
        v.Value.lpszA = const_cast<char*>(m_strings.emplace_back(text).c_str());
        return &v;
    }
    SPropValue* BinValue(ULONG tag, const std::string& bytes) {
        SPropValue& v = m_values.emplace_back();
        // Stored with its length, so zero bytes inside a std::string survive. A literal passed by
        // the caller still ends at its first zero.
        const std::string& stored = m_strings.emplace_back(bytes);
        v = SPropValue{};
        v.ulPropTag = PROP_TAG(PT_BINARY, PROP_ID(tag));
        v.Value.bin = {static_cast<ULONG>(stored.size()),
                       reinterpret_cast<LPBYTE>(const_cast<char*>(stored.data()))};
        return &v;
    }

    // Deques and not vectors: restrictions point at these elements, and short strings may keep
    // their characters inside the string object itself.
    std::deque<SPropValue> m_values;
    std::deque<std::string> m_strings;
    std::deque<std::vector<SRestriction>> m_groups;
};

}  // namespace mapitest
