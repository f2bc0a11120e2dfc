/*
 * Turns MAPI restrictions into a checked tree of nodes and tests table rows against it. Compile
 * deep-copies the caller's SRestriction into one block through RestrictionCopier, then Build walks
 * that copy and fills a parallel Node tree whose values point into the block, so the two must live
 * together. Matches wraps a row in a RowContext and hands the root to Evaluate, which recurses
 * through the logical nodes and tests properties at the leaves. HrEvaluateRestriction runs the
 * whole path for a single row and then drops the compiled form.
 */
#include "restriction.h"

#include <cstring>
#include <utility>

// GCC 12 with sanitizers: false -Wmaybe-uninitialized on std::function inside <regex>.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#include "mapi/memory.h"
#include "mapi/table.h"
#include "mapi/textfold.h"
#include "mapi/util.h"
#include "propvalue.h"

namespace mapi::core {

namespace {

// Bounds the recursion of both Copy and Build. The root is at depth 0, so 257 nested levels pass
// and the next one is refused. Evaluate has no check of its own and relies on Build having made
// the tree.
constexpr int kMaxDepth = 256;

// Deep copies of restrictions into one MAPI block (chained blocks for the
// nested parts).
class RestrictionCopier {
public:
    // lpRoot must come from MAPIAllocateBuffer, since all further memory is chained to it with
    // MAPIAllocateMore. The copier does not own or free it.
    explicit RestrictionCopier(void* lpRoot) : m_lpRoot(lpRoot) {}

    // Copies one restriction and recurses into its children. On failure the destination may be
    // half done and still hold pointers into the source, so the caller must discard it by freeing
    // the root block.
    SCODE Copy(SRestriction* lpDst, const SRestriction* lpSrc, int depth) {
        if (depth > kMaxDepth) {
            return MAPI_E_TOO_COMPLEX;
        }
        *lpDst = *lpSrc;
        // The assignment above also brought over the source's own pointers. Each case below has to
        // replace them with copies, or the result would point into the caller's memory.
        switch (lpSrc->rt) {
            case RES_AND:
            case RES_OR: {
                // RES_OR is read through resAnd as well, because both structures have the same
                // layout of a count and an array.
                const ULONG cRes = lpSrc->res.resAnd.cRes;
                lpDst->res.resAnd.lpRes = nullptr;
                // An empty list is valid. Evaluate later takes an empty RES_AND as true and an
                // empty RES_OR as false.
                if (cRes == 0) {
                    return S_OK;
                }
                // A count without an array is malformed. Refusing it here lets Build index lpRes
                // without checking it again.
                if (!lpSrc->res.resAnd.lpRes) {
                    return MAPI_E_TOO_COMPLEX;
                }
                SRestriction* children = nullptr;
                SCODE sc = More(cRes * sizeof(SRestriction), &children);
                if (sc != S_OK) {
                    return sc;
                }
                lpDst->res.resAnd.lpRes = children;
                for (ULONG i = 0; i < cRes; ++i) {
                    if ((sc = Copy(&children[i], &lpSrc->res.resAnd.lpRes[i], depth + 1)) != S_OK) {
                        return sc;
                    }
                }
                return S_OK;
            }
            case RES_NOT:
            case RES_SUBRESTRICTION: {
                // A null inner restriction is copied as null rather than refused. Build then
                // rejects it for RES_NOT, so DupRestriction alone accepts more than Compile does.
                const SRestriction* inner =
                    lpSrc->rt == RES_NOT ? lpSrc->res.resNot.lpRes : lpSrc->res.resSub.lpRes;
                SRestriction* child = nullptr;
                if (inner) {
                    SCODE sc = More(sizeof(SRestriction), &child);
                    if (sc != S_OK) {
                        return sc;
                    }
                    if ((sc = Copy(child, inner, depth + 1)) != S_OK) {
                        return sc;
                    }
                }
                if (lpSrc->rt == RES_NOT) {
                    lpDst->res.resNot.lpRes = child;
                } else {
                    lpDst->res.resSub.lpRes = child;
                }
                return S_OK;
            }
            case RES_CONTENT:
                // The property tag and fuzzy level came over with the assignment, so just the
                // single value needs a deep copy.
                return CopyValue(&lpDst->res.resContent.lpProp, lpSrc->res.resContent.lpProp, 1);
            case RES_PROPERTY:
                return CopyValue(&lpDst->res.resProperty.lpProp, lpSrc->res.resProperty.lpProp, 1);
            case RES_COMMENT: {
                SCODE sc = CopyValue(&lpDst->res.resComment.lpProp, lpSrc->res.resComment.lpProp,
                                     lpSrc->res.resComment.cValues);
                if (sc != S_OK) {
                    return sc;
                }
                SRestriction* child = nullptr;
                // The inner restriction of a comment is optional, and null stays null in the copy.
                if (lpSrc->res.resComment.lpRes) {
                    if ((sc = More(sizeof(SRestriction), &child)) != S_OK) {
                        return sc;
                    }
                    if ((sc = Copy(child, lpSrc->res.resComment.lpRes, depth + 1)) != S_OK) {
                        return sc;
                    }
                }
                lpDst->res.resComment.lpRes = child;
                return S_OK;
            }
            default:
                return S_OK;  // the rest hold no pointers
        }
    }

private:
    template <class T>
    SCODE More(std::size_t cb, T** out) {
        void* p = nullptr;
        SCODE sc = MAPIAllocateMore(static_cast<ULONG>(cb), m_lpRoot, &p);
        *out = static_cast<T*>(p);
        return sc;
    }

    // Copies an array of values, with strings and other nested data chained to the same root. The
    // destination is null until every value has been copied; a null source or a zero count leaves
    // it null and counts as success.
    SCODE CopyValue(LPSPropValue* lpDst, const SPropValue* lpSrc, ULONG cValues) {
        *lpDst = nullptr;
        if (!lpSrc || cValues == 0) {
            return S_OK;
        }
        SPropValue* values = nullptr;
        SCODE sc = More(cValues * sizeof(SPropValue), &values);
        if (sc != S_OK) {
            return sc;
        }
        for (ULONG i = 0; i < cValues; ++i) {
            sc = PropCopyMore(&values[i], const_cast<LPSPropValue>(&lpSrc[i]), MAPIAllocateMore,
                              m_lpRoot);
            if (sc != S_OK) {
                // A value that PropCopyMore rejects makes the restriction malformed, so the code
                // is changed to the one for which Compile gives a reason. DupRestriction itself
                // uses MAPI_E_INVALID_PARAMETER for a null restriction.
                return sc == MAPI_E_INVALID_PARAMETER ? MAPI_E_TOO_COMPLEX : sc;
            }
        }
        *lpDst = values;
        return S_OK;
    }

    void* m_lpRoot;
};

// Strips the multi-value flag: PT_MV_LONG (0x1003) becomes PT_LONG (0x0003).
ULONG BaseType(ULONG ulPropTag) {
    return PROP_TYPE(ulPropTag) & ~MV_FLAG;
}

// Relies on the plain operators being numbered from RELOP_LT (0) to RELOP_NE (5). RELOP_RE lies
// above them and is refused, so a caller that supports it must check for it first.
bool ValidRelop(ULONG relop) {
    return relop <= RELOP_NE;
}

// Expects the full property type, so multi-valued integers fail the test, as does PT_I8.
bool IsInteger(ULONG ulType) {
    return ulType == PT_LONG || ulType == PT_I2;
}

// One element of a value: the value itself for single values, element i
// for multi-valued ones, as a single-valued SPropValue.
ULONG ElementCount(const SPropValue& value) {
    if (!(PROP_TYPE(value.ulPropTag) & MV_FLAG)) {
        return 1;
    }
    return value.Value.MVl.cValues;  // every MV array starts with cValues
}

// The index must be below ElementCount. Strings, binaries and GUIDs are not copied: the result
// borrows them from the value and must not outlive it.
SPropValue Element(const SPropValue& value, ULONG i) {
    const ULONG ulType = PROP_TYPE(value.ulPropTag);
    if (!(ulType & MV_FLAG)) {
        return value;
    }
    SPropValue out{};
    // The tag must lose its flag too, because the matching functions choose the union member by
    // it: PT_MV_STRING8 (0x101E) becomes PT_STRING8 (0x001E).
    out.ulPropTag = CHANGE_PROP_TYPE(value.ulPropTag, ulType & ~MV_FLAG);
    const _PV& v = value.Value;
    switch (ulType) {
        case PT_MV_I2:
            out.Value.i = v.MVi.lpi[i];
            break;
        case PT_MV_LONG:
            out.Value.l = v.MVl.lpl[i];
            break;
        case PT_MV_R4:
            out.Value.flt = v.MVflt.lpflt[i];
            break;
        case PT_MV_DOUBLE:
        // Application times are stored as doubles, so both types can be read through the same
        // array.
        case PT_MV_APPTIME:
            out.Value.dbl = v.MVdbl.lpdbl[i];
            break;
        case PT_MV_CURRENCY:
            out.Value.cur = v.MVcur.lpcur[i];
            break;
        case PT_MV_SYSTIME:
            out.Value.ft = v.MVft.lpft[i];
            break;
        case PT_MV_CLSID:
            out.Value.lpguid = &v.MVguid.lpguid[i];
            break;
        case PT_MV_I8:
            out.Value.li = v.MVli.lpli[i];
            break;
        case PT_MV_BINARY:
            out.Value.bin = v.MVbin.lpbin[i];
            break;
        case PT_MV_STRING8:
            out.Value.lpszA = v.MVszA.lppszA[i];
            break;
        case PT_MV_UNICODE:
            out.Value.lpszW = v.MVszW.lppszW[i];
            break;
        default:
            break;
    }
    return out;
}

}  // namespace

// One checked restriction. The type in rt decides which other fields are meaningful; Build fills
// them and Evaluate reads them without checking again.
struct CRestriction::Node {
    ULONG rt = 0;
    // Any number for RES_AND and RES_OR, exactly one for RES_NOT, and none or one for RES_COMMENT.
    std::vector<Node> children;
    // Holds a RELOP_ value, except for RES_BITMASK, where it is BMR_EQZ or BMR_NEZ.
    ULONG ulRelop = 0;
    ULONG ulPropTag = 0;
    ULONG ulPropTag2 = 0;
    ULONG ulMask = 0;
    ULONG cb = 0;
    ULONG ulFuzzy = 0;
    const SPropValue* lpValue = nullptr;  // inside the original's block
    bool bFold = false;                   // string comparisons ignore case
    std::string strPattern;               // folded when bFold
    // Set only for RES_PROPERTY with RELOP_RE, where PropertyMatches uses it instead of
    // strPattern.
    std::shared_ptr<std::regex> regex;
};

namespace {

// Folded forms of a row's string values, made at most once per row, into
// buffers that the restriction keeps from row to row.
class RowContext {
public:
    RowContext(const SPropValue* lpProps, ULONG cValues, CRestriction::Scratch& scratch)
        : m_lpProps(lpProps), m_cValues(cValues), m_folded(scratch.folded) {}

    // A property that the row holds as PT_ERROR counts as absent, so even RES_EXIST is false for
    // it.
    const SPropValue* Find(ULONG ulPropTag) const {
        const SPropValue* value = FindValue(m_lpProps, m_cValues, ulPropTag);
        if (value && PROP_TYPE(value->ulPropTag) == PT_ERROR) {
            return nullptr;
        }
        return value;
    }

    // The cache key is the string's address, not its text, which holds only while the row's memory
    // stays put. Two conditions on one string therefore share a single folding. The returned
    // reference lasts until the next call, since adding an entry may move the others.
    const std::string& Folded(const char* text) {
        for (std::size_t i = 0; i < m_nUsed; ++i) {
            if (m_folded[i].first == text) {
                return m_folded[i].second;
            }
        }
        if (m_nUsed == m_folded.size()) {
            m_folded.emplace_back();
        }
        // Takes over an entry left by an earlier row if there is one. Entries at or beyond m_nUsed
        // are stale and are not searched, so an address reused by a new row cannot find old text.
        auto& [key, folded] = m_folded[m_nUsed++];
        key = text;
        FoldCaseInto(text ? text : "", &folded);
        return folded;
    }

private:
    const SPropValue* m_lpProps;
    ULONG m_cValues;
    std::vector<std::pair<const char*, std::string>>& m_folded;
    std::size_t m_nUsed = 0;  // entries of m_folded that belong to this row
};

using Node = CRestriction::Node;

// Checks one restriction and fills its node, recursing into children. The restriction must outlive
// the node, because lpValue points into it. On failure *error says why and the node is left partly
// filled, to be thrown away with its tree.
HRESULT Build(const SRestriction& res, Node* node, std::string* error, int depth) {
    if (depth > kMaxDepth) {
        *error = "restriction nested too deeply";
        return MAPI_E_TOO_COMPLEX;
    }
    node->rt = res.rt;
    auto fail = [error](const char* text) {
        *error = text;
        return MAPI_E_TOO_COMPLEX;
    };
    switch (res.rt) {
        case RES_AND:
        case RES_OR: {
            // The vector gets its full size before the recursion, so the child addresses passed
            // down stay valid.
            node->children.resize(res.res.resAnd.cRes);
            for (ULONG i = 0; i < res.res.resAnd.cRes; ++i) {
                HRESULT hr = Build(res.res.resAnd.lpRes[i], &node->children[i], error, depth + 1);
                if (FAILED(hr)) {
                    return hr;
                }
            }
            return S_OK;
        }
        case RES_NOT: {
            if (!res.res.resNot.lpRes) {
                return fail("RES_NOT without a restriction");
            }
            node->children.resize(1);
            return Build(*res.res.resNot.lpRes, &node->children[0], error, depth + 1);
        }
        case RES_COMMENT: {
            if (!res.res.resComment.lpRes) {
                return S_OK;  // always true
            }
            node->children.resize(1);
            return Build(*res.res.resComment.lpRes, &node->children[0], error, depth + 1);
        }
        case RES_CONTENT: {
            const SContentRestriction& c = res.res.resContent;
            if (!c.lpProp) {
                return fail("RES_CONTENT without a value");
            }
            // The property may be multi-valued while the value to look for must be single:
            // PT_MV_STRING8 goes with a PT_STRING8 value, and AnyElement then tries the elements
            // in turn.
            const ULONG ulType = BaseType(c.ulPropTag);
            if (ulType != PT_STRING8 && ulType != PT_BINARY) {
                return fail("RES_CONTENT on a property that is neither string nor binary");
            }
            if (PROP_TYPE(c.lpProp->ulPropTag) != ulType) {
                return fail("RES_CONTENT value of another type than its property");
            }
            // The low 16 bits give the kind of match and the high bits hold flags. FL_IGNORECASE
            // with FL_PREFIX is 0x00010002, and masking leaves 2, which is FL_PREFIX.
            const ULONG ulMatch = c.ulFuzzyLevel & 0xFFFF;
            if (ulMatch != FL_FULLSTRING && ulMatch != FL_SUBSTRING && ulMatch != FL_PREFIX) {
                return fail("RES_CONTENT with an unknown fuzzy level");
            }
            node->ulPropTag = c.ulPropTag;
            node->ulFuzzy = c.ulFuzzyLevel;
            node->lpValue = c.lpProp;
            if (ulType == PT_STRING8) {
                const char* text = c.lpProp->Value.lpszA ? c.lpProp->Value.lpszA : "";
                // FL_LOOSE is treated just like FL_IGNORECASE. Other high bits are accepted but
                // change nothing.
                node->bFold = (c.ulFuzzyLevel & (FL_IGNORECASE | FL_LOOSE)) != 0;
                node->strPattern = node->bFold ? FoldCase(text) : std::string(text);
            } else {
                const SBinary& bin = c.lpProp->Value.bin;
                if (bin.cb && !bin.lpb) {
                    return fail("RES_CONTENT binary without bytes");
                }
                // The bytes are stored with their length, so zero bytes inside the pattern take
                // part in the match.
                node->strPattern.assign(reinterpret_cast<const char*>(bin.lpb),
                                        bin.lpb ? bin.cb : 0);
            }
            return S_OK;
        }
        case RES_PROPERTY: {
            const SPropertyRestriction& p = res.res.resProperty;
            if (!p.lpProp) {
                return fail("RES_PROPERTY without a value");
            }
            const ULONG ulType = BaseType(p.ulPropTag);
            if (PROP_TYPE(p.lpProp->ulPropTag) != ulType) {
                return fail("RES_PROPERTY value of another type than its property");
            }
            // Refusing these types here means that PropertyMatches can pass the value to
            // LPropCompareProp without a type check.
            if (!IsKnownPropType(ulType) || ulType == PT_ERROR || ulType == PT_OBJECT ||
                ulType == PT_NULL || ulType == PT_UNSPECIFIED) {
                return fail("RES_PROPERTY on a property type that has no order");
            }
            // RELOP_RE has to be handled before ValidRelop, which would refuse it. The expression
            // is built from the unfolded value, so it is case-sensitive, unlike the other string
            // relations.
            if (p.relop == RELOP_RE) {
                if (ulType != PT_STRING8) {
                    return fail("RELOP_RE on a property that is not a string");
                }
                try {
                    node->regex = std::make_shared<std::regex>(
                        p.lpProp->Value.lpszA ? p.lpProp->Value.lpszA : "", std::regex::ECMAScript);
                } catch (const std::regex_error&) {
                    return fail("RELOP_RE with a malformed regular expression");
                }
            } else if (!ValidRelop(p.relop)) {
                return fail("RES_PROPERTY with an unknown relational operator");
            }
            node->ulRelop = p.relop;
            node->ulPropTag = p.ulPropTag;
            node->lpValue = p.lpProp;
            if (ulType == PT_STRING8) {
                // RES_PROPERTY has no flag for case, so its string comparisons always ignore it:
                // "Beta" equals "BETA" under RELOP_EQ.
                node->bFold = true;
                node->strPattern = FoldCase(p.lpProp->Value.lpszA ? p.lpProp->Value.lpszA : "");
            }
            return S_OK;
        }
        case RES_COMPAREPROPS: {
            const SComparePropsRestriction& c = res.res.resCompareProps;
            // The full types are compared, including the multi-value flag, so a single-valued
            // property cannot be set against a multi-valued one.
            if (PROP_TYPE(c.ulPropTag1) != PROP_TYPE(c.ulPropTag2)) {
                return fail("RES_COMPAREPROPS on properties of different types");
            }
            if (!ValidRelop(c.relop)) {
                return fail("RES_COMPAREPROPS with an unknown operator");
            }
            node->ulRelop = c.relop;
            node->ulPropTag = c.ulPropTag1;
            node->ulPropTag2 = c.ulPropTag2;
            return S_OK;
        }
        case RES_BITMASK: {
            const SBitMaskRestriction& b = res.res.resBitMask;
            if (!IsInteger(PROP_TYPE(b.ulPropTag))) {
                return fail("RES_BITMASK on a property that is not an integer");
            }
            if (b.relBMR != BMR_EQZ && b.relBMR != BMR_NEZ) {
                return fail("RES_BITMASK with an unknown operator");
            }
            node->ulRelop = b.relBMR;
            node->ulPropTag = b.ulPropTag;
            node->ulMask = b.ulMask;
            return S_OK;
        }
        case RES_SIZE: {
            // The property type is not restricted, since only the size of the value is compared.
            const SSizeRestriction& s = res.res.resSize;
            if (!ValidRelop(s.relop)) {
                return fail("RES_SIZE with an unknown operator");
            }
            node->ulRelop = s.relop;
            node->ulPropTag = s.ulPropTag;
            node->cb = s.cb;
            return S_OK;
        }
        case RES_EXIST:
            node->ulPropTag = res.res.resExist.ulPropTag;
            return S_OK;
        case RES_SUBRESTRICTION:
            // RestrictionCopier does copy this type, so DupRestriction succeeds on it and only
            // compiling fails.
            return fail("RES_SUBRESTRICTION does not apply to table rows");
        default:
            return fail("unknown restriction type");
    }
}

// Tests one single-valued element against the pattern. The view may point into a folding buffer of
// the row, so Folded must not be called again before the view has been used. An empty pattern
// matches any text as substring or prefix, but only empty text as a full string.
bool ContentMatches(const Node& node, const SPropValue& element, RowContext& row) {
    std::string_view text;
    if (PROP_TYPE(element.ulPropTag) == PT_STRING8) {
        const char* s = element.Value.lpszA;
        if (node.bFold) {
            text = row.Folded(s);
        } else {
            text = s ? s : "";
        }
    } else {
        const SBinary& bin = element.Value.bin;
        text = std::string_view(reinterpret_cast<const char*>(bin.lpb), bin.lpb ? bin.cb : 0);
    }
    switch (node.ulFuzzy & 0xFFFF) {
        case FL_SUBSTRING:
            return text.find(node.strPattern) != std::string_view::npos;
        case FL_PREFIX:
            return text.starts_with(node.strPattern);
        default:
            return text == node.strPattern;
    }
}

bool PropertyMatches(const Node& node, const SPropValue& element, RowContext& row) {
    if (node.ulRelop == RELOP_RE) {
        const char* s = element.Value.lpszA ? element.Value.lpszA : "";
        try {
            // This searches rather than matching the whole string, so the expression "b" finds
            // "abc" unless it is anchored.
            return std::regex_search(s, *node.regex);
        } catch (const std::regex_error&) {
            // The library may also throw while matching, for instance when an expression becomes
            // too complex for the text. Such an element counts as not matching.
            return false;
        }
    }
    if (node.bFold) {
        const std::string& folded = row.Folded(element.Value.lpszA);
        int cmp = folded.compare(node.strPattern);
        // compare may return any negative or positive number, so the result is reduced to -1, 0 or
        // 1 before Relate sees it.
        return Relate(cmp < 0 ? -1 : (cmp > 0 ? 1 : 0), node.ulRelop);
    }
    return Relate(LPropCompareProp(const_cast<LPSPropValue>(&element),
                                   const_cast<LPSPropValue>(node.lpValue)),
                  node.ulRelop);
}

// True as soon as one element passes, and false for an empty multi-valued property. With RELOP_NE
// this means that some element differs: for the values 1 and 2, "not equal to 1" is true because
// of the 2.
template <class Test>
bool AnyElement(const SPropValue& value, Test&& test) {
    const ULONG n = ElementCount(value);
    for (ULONG i = 0; i < n; ++i) {
        if (test(Element(value, i))) {
            return true;
        }
    }
    return false;
}

// Recurses through the tree, stopping at the first child that settles a RES_AND or RES_OR. A leaf
// whose property is missing is false, and RES_NOT turns that into true: without the property,
// "equals 5" and "differs from 5" both fail, but "not (equals 5)" passes.
bool Evaluate(const Node& node, RowContext& row) {
    switch (node.rt) {
        case RES_AND:
            for (const Node& child : node.children) {
                if (!Evaluate(child, row)) {
                    return false;
                }
            }
            return true;
        case RES_OR:
            for (const Node& child : node.children) {
                if (Evaluate(child, row)) {
                    return true;
                }
            }
            return false;
        case RES_NOT:
            return !Evaluate(node.children[0], row);
        case RES_COMMENT:
            return node.children.empty() || Evaluate(node.children[0], row);
        case RES_CONTENT: {
            const SPropValue* value = row.Find(node.ulPropTag);
            if (!value) {
                return false;
            }
            return AnyElement(*value,
                              [&](const SPropValue& e) { return ContentMatches(node, e, row); });
        }
        case RES_PROPERTY: {
            const SPropValue* value = row.Find(node.ulPropTag);
            if (!value) {
                return false;
            }
            return AnyElement(*value,
                              [&](const SPropValue& e) { return PropertyMatches(node, e, row); });
        }
        case RES_COMPAREPROPS: {
            const SPropValue* a = row.Find(node.ulPropTag);
            const SPropValue* b = row.Find(node.ulPropTag2);
            if (!a || !b) {
                return false;
            }
            return Relate(
                LPropCompareProp(const_cast<LPSPropValue>(a), const_cast<LPSPropValue>(b)),
                node.ulRelop);
        }
        case RES_BITMASK: {
            const SPropValue* value = row.Find(node.ulPropTag);
            if (!value) {
                return false;
            }
            // A PT_I2 value goes through USHORT so that its sign is not spread into the upper
            // half: -1 gives 0x0000FFFF, and a mask of 0x00010000 finds no bit set.
            ULONG bits = PROP_TYPE(value->ulPropTag) == PT_I2
                             ? static_cast<ULONG>(static_cast<USHORT>(value->Value.i))
                             : value->Value.ul;
            bool zero = (bits & node.ulMask) == 0;
            return node.ulRelop == BMR_EQZ ? zero : !zero;
        }
        case RES_SIZE: {
            const SPropValue* value = row.Find(node.ulPropTag);
            if (!value) {
                return false;
            }
            ULONG cb = UlPropSize(const_cast<LPSPropValue>(value));
            // Compared rather than subtracted, because the sizes are unsigned and 3 - 5 would wrap
            // to a large number.
            return Relate(cb < node.cb ? -1 : (cb > node.cb ? 1 : 0), node.ulRelop);
        }
        case RES_EXIST:
            return row.Find(node.ulPropTag) != nullptr;
        default:
            return false;
    }
}

}  // namespace

// The constructor and destructor are defined here because the unique_ptr to Node needs the
// complete type, which the header only declares.
CRestriction::CRestriction() = default;
CRestriction::~CRestriction() = default;

// The top structure is the block itself and everything below is chained to it, so one
// MAPIFreeBuffer on the result frees the whole copy. On failure *lppCopy is null.
HRESULT DupRestriction(const SRestriction* lpRes, LPSRestriction* lppCopy) {
    *lppCopy = nullptr;
    if (!lpRes) {
        return MAPI_E_INVALID_PARAMETER;
    }
    void* block = nullptr;
    SCODE sc = MAPIAllocateBuffer(sizeof(SRestriction), &block);
    if (sc != S_OK) {
        return sc;
    }
    RestrictionCopier copier(block);
    sc = copier.Copy(static_cast<SRestriction*>(block), lpRes, 0);
    if (sc != S_OK) {
        // Also releases the nested parts that were copied before the failure.
        MAPIFreeBuffer(block);
        return sc;
    }
    *lppCopy = static_cast<LPSRestriction>(block);
    return S_OK;
}

// On failure *lppOut is empty. The error text is set for MAPI_E_TOO_COMPLEX, either here or by
// Build; other codes leave it untouched.
HRESULT CRestriction::Compile(const SRestriction* lpRes, std::unique_ptr<CRestriction>* lppOut,
                              std::string* lpstrError) {
    lppOut->reset();
    LPSRestriction lpCopy = nullptr;
    HRESULT hr = DupRestriction(lpRes, &lpCopy);
    if (FAILED(hr)) {
        if (hr == MAPI_E_TOO_COMPLEX) {
            *lpstrError = "malformed restriction";
        }
        return hr;
    }
    std::unique_ptr<CRestriction> compiled(new (std::nothrow) CRestriction);
    if (!compiled) {
        MAPIFreeBuffer(lpCopy);
        return MAPI_E_NOT_ENOUGH_MEMORY;
    }
    // Ownership passes to the object before Build runs, so a failure below frees the copy along
    // with the half-built tree.
    compiled->m_lpOriginal.reset(lpCopy);
    compiled->m_root = std::make_unique<Node>();
    // Build must be given the copy and not lpRes: the nodes keep pointers to its values, and the
    // caller may free the original after this call.
    hr = Build(*lpCopy, compiled->m_root.get(), lpstrError, 0);
    if (FAILED(hr)) {
        return hr;
    }
    *lppOut = std::move(compiled);
    return S_OK;
}

bool CRestriction::Matches(const SPropValue* lpProps, ULONG cValues) const {
    // A fresh context for each row forgets the addresses cached for the previous one, while the
    // buffers in m_scratch stay. Although the method is const, it writes to them.
    RowContext row(lpProps, cValues, m_scratch);
    return Evaluate(*m_root, row);
}

}  // namespace mapi::core

// Compiles the restriction anew on each call, so for many rows a kept CRestriction does less work.
// *lpbMatch is FALSE on failures after the first check, and the reason text is dropped. A null
// restriction is refused by Compile.
HRESULT HrEvaluateRestriction(LPSRestriction lpRes, ULONG cValues, LPSPropValue lpProps,
                              BOOL* lpbMatch) {
    if (!lpbMatch) {
        return MAPI_E_INVALID_PARAMETER;
    }
    *lpbMatch = FALSE;
    if (cValues > 0 && !lpProps) {
        return MAPI_E_INVALID_PARAMETER;
    }
    // Compiling and folding can throw std::bad_alloc, which must not leave this function as an
    // exception.
    try {
        std::unique_ptr<mapi::core::CRestriction> compiled;
        std::string error;
        HRESULT hr = mapi::core::CRestriction::Compile(lpRes, &compiled, &error);
        if (FAILED(hr)) {
            return hr;
        }
        *lpbMatch = compiled->Matches(lpProps, cValues) ? TRUE : FALSE;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return MAPI_E_NOT_ENOUGH_MEMORY;
    }
}
