"""Study storage URLs as they may be shown: never with their password."""

import re

PASSWORD = re.compile(r"^([A-Za-z][A-Za-z0-9+.-]*://[^:/@]*:)([^@]*)(@)")


def redact(url):
    """The URL with its password, if it has one, as ***."""
    return PASSWORD.sub(r"\1***\3", url)


def scrub(text, url):
    """Any text (an error message, say) with the URL's password taken out."""
    match = PASSWORD.match(url)
    if match and match.group(2):
        text = text.replace(url, redact(url)).replace(match.group(2), "***")
    return text
