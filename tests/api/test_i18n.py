"""The console's languages: /api/i18n against the real binary, and the catalogues in
locales/ checked against the console's own English texts."""
import json
import os
import unittest

import console_texts
from harness import Program, request

HTML_TAG_FREE = "no markup"


class CatalogueTest(unittest.TestCase):
    """Every catalogue is valid JSON whose keys are English's or fewer, none empty; English
    says what the markup and scripts say; a translation keeps the markup, the values
    filled in and the confirmation word of its English text."""

    @classmethod
    def setUpClass(cls):
        cls.catalogues = {}
        for code in console_texts.LANGUAGES:
            with open(os.path.join(console_texts.LOCALES, code + ".json"), encoding="utf-8") as f:
                # Duplicate keys would silently keep the last one: refuse them here.
                cls.catalogues[code] = json.load(f, object_pairs_hook=cls.refusing_duplicates)
        cls.english = cls.catalogues["en"]
        cls.sources, cls.html_keys, cls.problems = console_texts.source_texts()

    @staticmethod
    def refusing_duplicates(pairs):
        keys = [key for key, _ in pairs]
        duplicates = {key for key in keys if keys.count(key) > 1}
        if duplicates:
            raise ValueError("duplicate keys: %s" % sorted(duplicates))
        return dict(pairs)

    def test_every_catalogue_is_an_object_of_non_empty_texts_over_english_keys(self):
        for code, catalogue in self.catalogues.items():
            with self.subTest(language=code):
                self.assertIsInstance(catalogue, dict)
                extra = {key for key in set(catalogue) - set(self.english)
                         if not console_texts.is_extra_plural_form(key, self.english)}
                self.assertEqual(extra, set(), "keys English does not have")
                for key, text in catalogue.items():
                    self.assertIsInstance(text, str, key)
                    self.assertNotEqual(text.strip(), "", key)

    def test_english_is_what_the_console_says(self):
        self.assertEqual(self.problems, [])
        self.assertEqual(sorted(set(self.sources) - set(self.english)), [], "keys the console uses, missing in en.json")
        self.assertEqual(sorted(set(self.english) - set(self.sources)), [], "keys in en.json the console never uses")
        for key, texts in self.sources.items():
            for text in texts:
                with self.subTest(key=key):
                    self.assertEqual(self.english[key], text)

    def test_translations_keep_markup_values_and_the_confirmation_word(self):
        for code, catalogue in self.catalogues.items():
            for key, text in catalogue.items():
                english = self.english.get(key) or self.english[key.rpartition(".")[0] + ".other"]
                with self.subTest(language=code, key=key):
                    self.assertEqual(console_texts.placeholders(text), console_texts.placeholders(english))
                    if key in self.html_keys:
                        self.assertEqual(sorted(console_texts.tags(text)), sorted(console_texts.tags(english)))
                    else:
                        self.assertEqual(console_texts.tags(text), [], HTML_TAG_FREE)
                    # The check accepts SHRED alone: every prompt shows it as it is typed.
                    self.assertEqual("SHRED" in text, "SHRED" in english)
                    for name in ("Vorn Shredder", "NIST SP 800-88", "DoD 5220.22-M", "SHA-256"):
                        if name in english:
                            self.assertIn(name, text)


class I18nRouteTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.program = Program().__enter__()
        with open(os.path.join(console_texts.LOCALES, "en.json"), encoding="utf-8") as f:
            cls.english = json.load(f)

    @classmethod
    def tearDownClass(cls):
        cls.program.__exit__(None, None, None)

    def test_each_language_replies_with_every_key(self):
        for code in console_texts.LANGUAGES:
            with self.subTest(language=code):
                reply = request("GET", "/api/i18n?lang=" + code)
                self.assertEqual(reply.status, 200)
                self.assertEqual(reply.header("Content-Type"), "application/json; charset=utf-8")
                body = reply.json()
                self.assertEqual(sorted(body), ["current_lang", "direction", "fallback", "strings"])
                self.assertEqual(body["current_lang"], code)
                self.assertEqual(body["direction"], "rtl" if code == "ar" else "ltr")
                with open(os.path.join(console_texts.LOCALES, code + ".json"), encoding="utf-8") as f:
                    own = json.load(f)
                plural = {key for key in own if console_texts.is_extra_plural_form(key, self.english)}
                self.assertEqual(set(body["strings"]), set(self.english) | plural)
                # A key the language lacks reads in English and is named in "fallback".
                self.assertEqual(sorted(body["fallback"]), sorted(set(self.english) - set(own)))
                for key, text in body["strings"].items():
                    self.assertEqual(text, own[key] if key in own else self.english[key])
        german = request("GET", "/api/i18n?lang=de&x=1").json()
        self.assertEqual(german["strings"]["header.settings"], "Einstellungen")
        self.assertEqual(request("GET", "/api/i18n?lang=en").json()["strings"], self.english)

    def test_codes_other_than_the_ten_are_refused(self):
        targets = [
            "/api/i18n", "/api/i18n?", "/api/i18n?lang", "/api/i18n?lang=", "/api/i18n?language=de",
            "/api/i18n?lang=xx", "/api/i18n?lang=DE", "/api/i18n?lang=de-DE", "/api/i18n?lang=de%00",
            "/api/i18n?lang=%64e", "/api/i18n?lang=de/../en", "/api/i18n?lang=../locales/de",
            "/api/i18n?lang=..%2F..%2Fetc%2Fpasswd", "/api/i18n?lang=/etc/passwd", "/api/i18n?lang=en.json",
            "/api/i18n?lang=%E4%B8%AD", "/api/i18n?lang=%ZZ",
        ]
        for target in targets:
            with self.subTest(target=target):
                reply = request("GET", target)
                self.assertEqual(reply.status, 400)
                self.assertEqual(reply.header("Content-Type"), "application/json; charset=utf-8")
                body = reply.json()
                self.assertIs(body["success"], False)
                self.assertTrue(body["error"])
                self.assertNotIn("strings", body)
        # Refusals change nothing: the next request is served as before.
        self.assertEqual(request("GET", "/api/i18n?lang=fr").json()["current_lang"], "fr")


if __name__ == "__main__":
    unittest.main()
