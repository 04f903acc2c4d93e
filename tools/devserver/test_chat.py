import base64
import unittest

from harness import ServerCase


def data_url(mime, payload):
    return "data:%s;base64,%s" % (mime, base64.b64encode(payload).decode())


class GroupAndPrivateTest(ServerCase):
    def setUp(self):
        super().setUp()
        self.a, self.b, self.c = (self.token(s) for s in ("2024001", "2024002", "2024003"))

    def test_group_message_reaches_every_stream_with_its_fields(self):
        readers = [self.stream(t) for t in (self.a, self.b, self.c)]
        self.api("POST", "/send", {"text": "大家好 \"引号\"", "msgType": "text", "kind": "group"},
                 token=self.a)
        for reader in readers:
            msg = reader.next_json("message")
            self.assertEqual(msg["kind"], "group")
            self.assertEqual(msg["msgType"], "text")
            self.assertEqual(msg["text"], "大家好 \"引号\"")
            self.assertEqual(msg["from"]["name"], "张伟")
            self.assertEqual(msg["from"]["major"], "计算机科学与技术")
            self.assertEqual(msg["fromName"], "张伟")
            self.assertRegex(msg["ts"], r"^[1-9][0-9]{12}$")
            self.assertIs(msg["ai"], False)
        last = self.api("GET", "/history", token=self.b, query={"kind": "group"})["list"][-1]
        self.assertEqual((last["text"], last["fromName"]), ("大家好 \"引号\"", "张伟"))

    def test_sender_object_comes_after_the_top_level_name(self):
        # The console takes the first "name" in the text as the attachment name.
        reader = self.stream(self.b)
        self.api("POST", "/send", {"text": "x", "kind": "group"}, token=self.a)
        _, raw = reader.next(name="message")
        self.assertLess(raw.index('"name":""'), raw.index('"from":'))

    def test_private_message_reaches_both_sides_only(self):
        ra, rb, rc = (self.stream(t) for t in (self.a, self.b, self.c))
        self.api("POST", "/send", {"text": "私聊", "msgType": "text", "kind": "p2p", "to": "李娜"},
                 token=self.a)
        for reader in (ra, rb):
            msg = reader.next_json("message")
            self.assertEqual((msg["kind"], msg["to"], msg["from"]["name"]), ("p2p", "李娜", "张伟"))
        self.assertEqual([e for e in rc.drain(0.2) if e[0] == "message"], [])
        history = self.api("GET", "/history", token=self.b, query={"kind": "p2p", "peer": "张伟"})
        self.assertEqual(history["list"][-1]["text"], "私聊")
        self.assertTrue(all({m["fromName"], m["to"]} == {"张伟", "李娜"} for m in history["list"]))

    def test_read_tells_the_sender_and_clears_unread(self):
        rb = self.stream(self.b)
        self.api("POST", "/send", {"text": "在吗", "kind": "p2p", "to": "李娜"}, token=self.a)
        unread = lambda: {(u["reader"], u["from"]): u["count"] for u in self.state()["unread"]}
        self.assertEqual(unread()[("2024002", "2024001")], 1)
        ra = self.stream(self.a)
        self.api("POST", "/read", {"from": "张伟"}, token=self.b)
        event = ra.next_json("read")
        self.assertEqual(event["peer"], "李娜")
        self.assertNotIn(("2024002", "2024001"), unread())
        self.assertEqual([e for e in rb.drain(0.1) if e[0] == "read"], [])

    def test_send_refusals(self):
        cases = [
            ({"text": "", "msgType": "text", "kind": "group"}, "empty text"),
            ({"text": "x", "msgType": "sticker", "kind": "group"}, "unknown type"),
            ({"image": "u404", "msgType": "image", "text": "", "kind": "group"}, "unknown image"),
            ({"file": "u404", "msgType": "file", "name": "a", "size": 1, "kind": "group"},
             "unknown file"),
            ({"text": "x", "kind": "p2p", "to": "查无此人"}, "unknown peer"),
            ({"text": "x", "kind": "p2p", "to": "张伟"}, "to oneself"),
            ({"text": "x", "kind": "room", "roomId": "r1"}, "room kind on /send"),
        ]
        for body, label in cases:
            with self.subTest(label):
                res = self.api("POST", "/send", body, token=self.a)
                self.assertIs(res["ok"], False)
                self.assertTrue(res["error"])

    def test_history_kinds(self):
        cases = [({"kind": "p2p", "peer": "李娜"}, {"张伟", "李娜"}, True),
                 ({"kind": "p2p", "peer": "查无此人"}, set(), False),
                 ({"kind": "bogus"}, set(), False)]
        for query, people, ok in cases:
            with self.subTest(query=query):
                res = self.api("GET", "/history", token=self.a, query=query)
                self.assertIs(res["ok"], ok)
                self.assertEqual({n for m in res["list"] for n in (m["fromName"], m["to"])},
                                 people)

    def test_robot_answers_a_mention_in_the_group(self):
        reader = self.stream(self.c)
        self.api("POST", "/send", {"text": "@AI 你好", "kind": "group"}, token=self.a)
        first, second = reader.next_json("message"), reader.next_json("message")
        self.assertEqual(first["fromName"], "张伟")
        self.assertIs(second["ai"], True)
        self.assertIn("张伟", second["text"])


class BlockTest(ServerCase):
    def setUp(self):
        super().setUp()
        self.a, self.b = self.token("2024001"), self.token("2024002")

    def status(self, token, peer):
        res = self.api("GET", "/block/status", token=token, query={"peer": peer})
        return res["blockedByMe"], res["blockedByPeer"]

    def send(self, token, to):
        return self.api("POST", "/send", {"text": "hi", "kind": "p2p", "to": to}, token=token)

    def test_block_cycle(self):
        ra, rb = self.stream(self.a), self.stream(self.b)
        self.assertEqual(self.api("POST", "/block", {"peer": "李娜"}, token=self.a)["ok"], True)
        self.assertEqual(ra.next_json("block-update")["peer"], "李娜")
        self.assertEqual(rb.next_json("block-update")["peer"], "张伟")
        self.assertEqual(self.status(self.a, "李娜"), (True, False))
        self.assertEqual(self.status(self.b, "张伟"), (False, True))
        for token, to in [(self.a, "李娜"), (self.b, "张伟")]:
            res = self.send(token, to)
            self.assertIs(res["ok"], False)
            self.assertTrue(res["error"])
        self.assertEqual([e for e in rb.drain(0.2) if e[0] == "message"], [])
        self.api("POST", "/unblock", {"peer": "李娜"}, token=self.a)
        self.assertEqual(rb.next_json("block-update")["blockedByPeer"], False)
        self.assertEqual(self.status(self.a, "李娜"), (False, False))
        self.assertIs(self.send(self.b, "张伟")["ok"], True)

    def test_block_refusals(self):
        for path in ("/block", "/unblock"):
            for peer in ("张伟", "查无此人", ""):
                with self.subTest(path=path, peer=peer):
                    res = self.api("POST", path, {"peer": peer}, token=self.a)
                    self.assertIs(res["ok"], False)
                    self.assertTrue(res["error"])
        self.assertEqual(self.state()["blocks"], [])


class AttachmentTest(ServerCase):
    def setUp(self):
        super().setUp()
        self.a, self.b = self.token("2024001"), self.token("2024002")

    def upload(self, body):
        return self.api("POST", "/upload", body, token=self.a)

    def test_picture_upload_and_message(self):
        png = b"\x89PNG\r\n\x1a\n" + bytes(range(40))
        up = self.upload({"kind": "image", "dataUrl": data_url("image/png", png), "duration": 0})
        self.assertTrue(up["file"])
        stored = {u["file"]: u for u in self.state()["uploads"]}[up["file"]]
        self.assertEqual((stored["mime"], stored["size"]), ("image/png", len(png)))
        rb = self.stream(self.b)
        self.api("POST", "/send", {"image": up["file"], "msgType": "image", "text": "",
                                   "kind": "p2p", "to": "李娜"}, token=self.a)
        msg = rb.next_json("message")
        self.assertEqual((msg["msgType"], msg["image"], msg["to"]), ("image", up["file"], "李娜"))

    def test_file_upload_and_message_carry_name_size_and_mime(self):
        content = "报告内容".encode("utf-8") * 100
        name = 'a "quoted" 报告.pdf'
        up = self.upload({"kind": "file", "dataUrl": data_url("application/octet-stream", content),
                          "name": name, "duration": 0})
        rb = self.stream(self.b)
        self.api("POST", "/send", {"file": up["file"], "msgType": "file", "name": name,
                                   "size": len(content), "mime": "application/octet-stream",
                                   "text": "", "kind": "group"}, token=self.a)
        msg = rb.next_json("message")
        self.assertEqual((msg["file"], msg["name"], msg["size"], msg["mime"]),
                         (up["file"], name, str(len(content)), "application/octet-stream"))

    def test_bad_uploads(self):
        cases = [{"kind": "image"}, {"kind": "image", "dataUrl": "hello"},
                 {"kind": "image", "dataUrl": "data:image/png,abc"},
                 {"kind": "image", "dataUrl": "data:image/png;base64,@@@"},
                 {"kind": "image", "dataUrl": "data:image/png;base64,"}]
        for body in cases:
            with self.subTest(body=body):
                res = self.upload(body)
                self.assertIs(res["ok"], False)
                self.assertNotIn("file", res)
        self.assertEqual(self.state()["uploads"], [])

    def test_voice_clip_and_training_submission(self):
        audio = b"ID3" + bytes(300)
        clip = self.api("POST", "/train/clip", {"name": "voice.mp3",
                                                "dataUrl": data_url("audio/mpeg", audio),
                                                "duration": 0}, token=self.a)["clip"]
        self.assertEqual((clip["name"], clip["size"], clip["mime"]),
                         ("voice.mp3", str(len(audio)), "audio/mpeg"))
        good = {"file": clip["file"], "name": "voice.mp3", "mime": "audio/mpeg",
                "size": len(audio), "duration": 0, "text": ""}
        res = self.api("POST", "/train/submit", {"framework": "sovits", "note": "",
                                                 "clips": [good]}, token=self.a)
        self.assertTrue(res["taskId"])
        task = self.state()["trainTasks"][0]
        self.assertEqual((task["sid"], task["clips"]), ("2024001", [clip["file"]]))
        refusals = [({"framework": "other", "clips": [good]}, self.a),
                    ({"framework": "sovits", "clips": []}, self.a),
                    ({"framework": "sovits", "clips": [dict(good, file="nope")]}, self.a),
                    ({"framework": "sovits", "clips": [good]}, self.b)]  # not the owner
        for body, token in refusals:
            with self.subTest(body=body):
                res = self.api("POST", "/train/submit", body, token=token)
                self.assertIs(res["ok"], False)
                self.assertTrue(res["error"])


if __name__ == "__main__":
    unittest.main()
