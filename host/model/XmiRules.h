// EA's rules for the values of an XMI 2.1 export, as EA's own exports show them: ids made
// from GUIDs, names made fit for XML, multiplicities, navigability and aggregation.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace modelhost::xmi {

// Equality of EA's names of types and kinds, which are ASCII, without regard to case.
bool SameText(std::string_view a, std::string_view b);
// Their order as SQLite's NOCASE collation gives it: <0, 0, >0.
int CompareText(std::string_view a, std::string_view b);

// An id held in place: an export makes millions of ids and writes each at once, so they
// should cost no allocation. Converts to its text.
class Id {
  public:
    Id() = default;
    explicit Id(std::string_view text) { Append(text); }
    Id(const Id& other) { Append(other.View()); }
    Id& operator=(const Id& other) {
        if (this != &other) {
            size_ = 0;
            Append(other.View());
        }
        return *this;
    }
    Id& Append(std::string_view text);
    std::string_view View() const { return {inline_, size_}; }
    operator std::string_view() const { return View(); }
    std::string Str() const { return std::string(View()); }
    friend bool operator==(const Id& a, const Id& b) { return a.View() == b.View(); }
    friend bool operator==(const Id& a, std::string_view b) { return a.View() == b; }

  private:
    char inline_[120];
    std::size_t size_ = 0;
};

// "{8E18F665-2A86-44fd-...}" -> "EAID_8E18F665_2A86_44fd_..."; packages take "EAPK_".
Id ElementId(std::string_view guid);
Id PackageId(std::string_view guid);
// The id of an object row: its package's id for a package's element.
Id ObjectId(std::string_view guid, std::string_view objectType);
// An association's end: "EAID_src18F665_2A86_..." from "EAID_8E18F665_2A86_...".
Id EndId(std::string_view associationId, bool source);
// A value of a property or end: the counter in place of the first nine characters of the
// owner's id body: "EAID_LI000001_A2EC_..." for "EAID_6277018C_A2EC_...".
Id CountedId(std::string_view prefix, long long counter, std::string_view ownerId);
// The primitive type EA makes for a type name without a classifier, in the element's code
// language: "EAJava_int"; a name that is no XML name has its faults replaced by "_".
std::string LanguagePrefix(std::string_view genType);
std::string PrimitiveTypeId(std::string_view language, std::string_view typeName);

// A name made fit for an XML name: characters that cannot stand there become "_"
// ("Is afgeleid" -> "Is_afgeleid", "1" -> "_").
std::string XmlName(std::string_view name);

// "Public" -> "public"; empty is public.
std::string Visibility(std::string_view scope);

// A multiplicity "0..*", "1", "*": its lower and upper values as EA writes them, "-1"
// standing for unlimited. Nothing for an empty text.
struct Bounds {
    std::string lower;
    std::string upper;
    bool upperUnlimited = false;
};
std::optional<Bounds> ParseMultiplicity(std::string_view text);
bool IsUnlimited(std::string_view bound);

// The value of `key` in "Key=Value;Key=Value;" text.
std::string StyleValue(std::string_view style, std::string_view key);

// Whether a connector end is navigable: its style says so ("Navigable=Navigable" or
// "Non-Navigable"), else the connector's direction does.
bool Navigable(std::string_view endStyle, std::string_view direction, bool sourceEnd);

// EA's aggregation codes 0, 1, 2 as UML names: "none", "shared", "composite".
std::string AggregationKind(long long code);

// Packages' flags as EA exports them: without the checksum EA keeps for itself.
std::string PackageFlags(std::string_view flags, bool modelRoot);

}  // namespace modelhost::xmi
