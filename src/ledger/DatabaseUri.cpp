/*
 * Prepares a database address for messages by leaving out the user and password. Text starting
 * with one of the two PostgreSQL schemes first loses what stands before its host, then the
 * matching parameters of its query; other text is read as a keyword string, pair by pair. This is
 * text work only: nothing is decoded or validated, and malformed text still gives a result, not an
 * error.
 */
#include "ledger/DatabaseUri.h"

#include <cctype>
#include <sstream>
#include <vector>

namespace ostra::ledger {

namespace {

bool IsUri(const std::string& text) {
    return text.starts_with("postgresql://") || text.starts_with("postgres://");
}

// "user[:password]@" sits between the scheme and the first '/', '?' or the end.
std::string WithoutUserInformation(const std::string& uri) {
    const size_t authority = uri.find("://") + 3;
    const size_t end = uri.find_first_of("/?", authority);
    const size_t hostEnd = end == std::string::npos ? uri.size() : end;
    const size_t at = uri.rfind('@', hostEnd == 0 ? 0 : hostEnd - 1);
    if (at == std::string::npos || at < authority) {
        return uri;
    }
    return uri.substr(0, authority) + uri.substr(at + 1);
}

// Keyword strings: "host=db user=station1 password='x y'". Values may be quoted with '…' and
// hold \' and \\ inside.
std::string WithoutUserPairs(const std::string& text) {
    std::vector<std::string> kept;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
            ++i;
        }
        if (i >= text.size()) {
            break;
        }
        const size_t start = i;
        while (i < text.size() && text[i] != '=' &&
               !std::isspace(static_cast<unsigned char>(text[i]))) {
            ++i;
        }
        const std::string keyword = text.substr(start, i - start);
        // Blanks around '=' belong to the pair, so "password = x" is dropped as a whole.
        while (i < text.size() &&
               (text[i] == '=' || std::isspace(static_cast<unsigned char>(text[i])))) {
            ++i;
        }
        if (i < text.size() && text[i] == '\'') {
            ++i;
            while (i < text.size() && text[i] != '\'') {
                // A backslash takes the next character with it, so \' does not end the value.
                i += text[i] == '\\' ? 2 : 1;
            }
            ++i;
        } else {
            while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) {
                ++i;
            }
        }
        if (keyword != "user" && keyword != "password") {
            // Without a closing quote i has moved past the end of the text, so the length is
            // limited to what is there.
            kept.push_back(text.substr(start, std::min(i, text.size()) - start));
        }
    }
    std::ostringstream joined;
    for (size_t k = 0; k < kept.size(); ++k) {
        joined << (k ? " " : "") << kept[k];
    }
    return joined.str();
}

}  // namespace

std::string UriForMessages(const std::string& uri) {
    if (!IsUri(uri)) {
        return WithoutUserPairs(uri);
    }
    const std::string shown = WithoutUserInformation(uri);
    const size_t question = shown.find('?');
    if (question == std::string::npos) {
        return shown;
    }
    // The query may carry user= and password= too.
    std::string query;
    std::istringstream parameters(shown.substr(question + 1));
    for (std::string parameter; std::getline(parameters, parameter, '&');) {
        if (!parameter.starts_with("user=") && !parameter.starts_with("password=")) {
            query += (query.empty() ? "" : "&") + parameter;
        }
    }
    // The '?' returns only with a parameter behind it: "?user=a&sslmode=require" becomes
    // "?sslmode=require", and "?user=a" disappears.
    return shown.substr(0, question) + (query.empty() ? "" : "?" + query);
}

}  // namespace ostra::ledger
