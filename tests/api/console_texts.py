"""The console's English texts by key, as its sources hold them: the markup's data-i18n
attributes (index.html and the settings dialog's markup) and the scripts' t('key',
'English') calls. locales/en.json must say exactly the same."""
import ast
import html
import os
import re
from html.parser import HTMLParser

REPO = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
CONSOLE = os.path.join(REPO, "console")
LOCALES = os.path.join(REPO, "locales")
LANGUAGES = ["en", "es", "fr", "de", "zh", "ja", "hi", "ru", "pt", "ar"]
VOID = {"input", "img", "br", "meta", "link", "hr"}


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def markup_sources():
    settings = read(os.path.join(CONSOLE, "src", "settings_markup.js"))
    template = settings[settings.index("`") + 1:settings.rindex("`")].replace("\\\\", "\\")
    return {"index.html": read(os.path.join(CONSOLE, "index.html")), "settings_markup.js": template}


class _Texts(HTMLParser):
    """Text keys (data-i18n, whose element must hold text only: its text is replaced
    whole), placeholder and title keys, and where each data-i18n-html element starts."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.texts, self.problems, self.html_keys = {}, [], []
        self.open = []  # [tag, key or None, collected text]

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        for name, target in (("data-i18n-placeholder", "placeholder"), ("data-i18n-title", "title")):
            if name in attrs:
                self.texts.setdefault(attrs[name], []).append(attrs.get(target) or "")
        if "data-i18n-linux" in attrs:  # the key of the Linux text that replaces the element's own
            self.texts.setdefault(attrs["data-i18n-linux"], []).append(attrs.get("data-linux-text") or "")
        if "data-i18n-html" in attrs:
            self.html_keys.append(attrs["data-i18n-html"])
        for entry in self.open:
            if entry[1] is not None:
                self.problems.append(f"<{tag}> inside data-i18n=\"{entry[1]}\": its text is replaced whole")
        if tag not in VOID:
            self.open.append([tag, attrs.get("data-i18n"), ""])

    def handle_endtag(self, tag):
        while self.open:
            entry = self.open.pop()
            if entry[1] is not None:
                self.texts.setdefault(entry[1], []).append(entry[2])
            if entry[0] == tag:
                break

    def handle_data(self, data):
        for entry in self.open:
            entry[2] += data


def _inner_html(source, key):
    """The source between the tags of the element carrying data-i18n-html="key"."""
    at = source.index(f'data-i18n-html="{key}"')
    start = source.rindex("<", 0, at)
    tag = re.match(r"<(\w+)", source[start:]).group(1)
    body = source.index(">", at) + 1
    depth, position = 1, body
    pattern = re.compile(rf"<(/?){tag}\b[^>]*>")
    while depth:
        match = pattern.search(source, position)
        depth += -1 if match.group(1) else 1
        position = match.end()
    return source[body:match.start()]


JS_STRING = r"'(?:[^'\\\n]|\\.)*'"
T_CALL = re.compile(rf"\bt\(\s*'([\w.]+)',\s*({JS_STRING}(?:\s*\+\s*{JS_STRING})*)")
# tn('key', n, { one: 'English', other: 'English' }): a count's plural forms.
TN_CALL = re.compile(rf"\btn\(\s*'([\w.]+)',[^{{]*\{{\s*one:\s*({JS_STRING}),\s*other:\s*({JS_STRING})\s*\}}")
EXTRA_PLURAL_FORMS = ("zero", "two", "few", "many")


def is_extra_plural_form(key, english):
    """A language's own plural form of a count English gives as "one" and "other"."""
    base, _, form = key.rpartition(".")
    return form in EXTRA_PLURAL_FORMS and base + ".other" in english


def _js_text(expression):
    return "".join(ast.literal_eval(part) for part in re.findall(JS_STRING, expression))


# program_texts.js's table: ['key', 'English'...], the English in either kind of quotes.
TABLE_ENTRY = re.compile(r"""\[\s*'([\w.]+)',\s*('(?:[^'\\\n]|\\.)*'|"(?:[^"\\\n]|\\.)*")""")
C_STRINGS = r'(?:"(?:[^"\\]|\\.)*"\s*)+'
# entry("id", "name", "standard", "description", passes, verification[, "legacy warning"]).
ALGORITHM_ENTRY = re.compile(
    rf'entry\("(\w+)",\s*({C_STRINGS}),\s*{C_STRINGS},\s*({C_STRINGS}),[^;]*?(?:,\s*({C_STRINGS}))?\);', re.S)


def _c_text(strings):
    return "".join(ast.literal_eval(part) for part in re.findall(r'"(?:[^"\\]|\\.)*"', strings))


def algorithm_texts():
    """{key: [English]}: each algorithm's name, description and warning, which the console
    shows under algorithm.<id>.<member>, from the program's own catalogue."""
    texts = {}
    source = read(os.path.join(REPO, "src", "engine", "algorithm_catalogue.cpp"))
    for algorithm, name, description, warning in ALGORITHM_ENTRY.findall(source):
        texts[f"algorithm.{algorithm}.name"] = [_c_text(name)]
        texts[f"algorithm.{algorithm}.description"] = [_c_text(description)]
        if warning:
            texts[f"algorithm.{algorithm}.legacy_warning"] = [_c_text(warning)]
    return texts


def script_texts():
    """{key: [English, ...]} from t() calls, and the policy presets' keys."""
    texts = {}
    folder = os.path.join(CONSOLE, "src")
    for name in sorted(os.listdir(folder)) + ["../app.js"]:
        if not name.endswith(".js"):
            continue
        source = read(os.path.join(folder, name))
        for key, expression in T_CALL.findall(source):
            texts.setdefault(key, []).append(_js_text(expression))
        for key, one, other in TN_CALL.findall(source):
            texts.setdefault(key + ".one", []).append(_js_text(one))
            texts.setdefault(key + ".other", []).append(_js_text(other))
    for key, english in TABLE_ENTRY.findall(read(os.path.join(folder, "program_texts.js"))):
        texts.setdefault(key, []).append(ast.literal_eval(english))
    for key, values in algorithm_texts().items():
        texts.setdefault(key, []).extend(values)
    # policy.js names its keys from its table: policy.<level>_<mode>_title / _desc.
    policy = read(os.path.join(folder, "policy.js"))
    for level, block in re.findall(r"\n  (\w+): \{(.*?)\n  \}", policy, re.S):
        for mode, title, desc in re.findall(rf"(simple|technical): \[({JS_STRING}), ({JS_STRING})\]", block):
            texts.setdefault(f"policy.{level}_{mode}_title", []).append(_js_text(title))
            texts.setdefault(f"policy.{level}_{mode}_desc", []).append(_js_text(desc))
    return texts


def source_texts():
    """({key: [English, ...]}, html keys, problems) over markup and scripts."""
    texts, html_keys, problems = {}, set(), []
    for name, source in markup_sources().items():
        parser = _Texts()
        parser.feed(source)
        parser.close()
        problems += [f"{name}: {p}" for p in parser.problems]
        for key, values in parser.texts.items():
            texts.setdefault(key, []).extend(values)
        for key in parser.html_keys:
            html_keys.add(key)
            texts.setdefault(key, []).append(_inner_html(source, key))
    for key, values in script_texts().items():
        texts.setdefault(key, []).extend(values)
        if key.endswith("_html"):
            html_keys.add(key)
    return texts, html_keys, problems


def tags(text):
    """The markup tags of a text, in order, as a reader would compare them."""
    return re.findall(r"</?\w+(?:\s[^>]*)?>", text)


def placeholders(text):
    return sorted(re.findall(r"\{\w+\}", text))


def unescaped(text):
    return html.unescape(text)
