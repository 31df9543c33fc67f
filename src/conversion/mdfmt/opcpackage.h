#pragma once

#include "xmlpart.h"
#include "ziparchivereader.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace mdfmt {

// An Office package (DOCX, XLSX): a zip archive whose parts find each other through
// relationship parts. Part names are archive names without a leading slash.
class OpcPackage {
public:
    struct Relationship {
        std::string type;
        std::string target; // resolved part name; empty for external targets
    };

    // Nothing when the bytes are not a readable archive within the limits.
    static std::unique_ptr<OpcPackage> open(std::string bytes);

    // The target of the package's relationship whose type ends with typeSuffix
    // ("/officeDocument"), or the fallback when there is none.
    std::string packagePart(std::string_view typeSuffix, std::string_view fallback);

    // The relationships of a part, by id.
    std::map<std::string, Relationship> relationships(const std::string& source);
    // The first relationship target of a part whose type ends with typeSuffix, or an
    // empty text.
    std::string relatedPart(const std::string& source, std::string_view typeSuffix);

    // The part parsed as XML; nothing when it is missing, unreadable or refused.
    std::unique_ptr<XmlPart> readXml(const std::string& name);

    // Whether reading met a damaged part or a limit: the package is then to be refused
    // as a whole.
    bool failed() const { return m_failed || m_archive->failed(); }

    // A relationship target resolved against the part that holds it. Empty when the
    // target climbs out of the package.
    static std::string resolve(std::string_view sourcePart, std::string_view target);

private:
    explicit OpcPackage(std::unique_ptr<ZipArchiveReader> archive);

    std::unique_ptr<ZipArchiveReader> m_archive;
    bool m_failed = false;
};

} // namespace mdfmt
