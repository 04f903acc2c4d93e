import unittest

from harness import ServerCase


class MatchTest(ServerCase):
    def setUp(self):
        super().setUp()
        self.a, self.b, self.c = (self.token(s) for s in ("2024001", "2024002", "2024003"))

    def test_first_waits_second_is_paired_both_hear_it(self):
        ra, rb = self.stream(self.a), self.stream(self.b)
        first = self.api("POST", "/match", {}, token=self.a)
        self.assertNotIn("matched", first)
        self.assertIs(first["waiting"], True)
        ra.next(name="waiting")
        self.assertEqual(self.state()["matchQueue"], ["2024001"])
        second = self.api("POST", "/match", {}, token=self.b)
        self.assertEqual(second["matched"]["name"], "张伟")
        self.assertEqual(ra.next_json("matched")["peer"]["name"], "李娜")
        self.assertEqual(rb.next_json("matched")["peer"]["name"], "张伟")
        self.assertEqual(self.state()["matchQueue"], [])

    def test_cancel_leaves_the_queue(self):
        self.api("POST", "/match", {}, token=self.a)
        self.assertIs(self.api("POST", "/cancel-match", {}, token=self.a)["cancelled"], True)
        self.assertIs(self.api("POST", "/cancel-match", {}, token=self.a)["cancelled"], False)
        self.assertIs(self.api("POST", "/match", {}, token=self.b)["waiting"], True)

    def test_asking_twice_does_not_pair_with_oneself(self):
        for _ in range(2):
            self.assertIs(self.api("POST", "/match", {}, token=self.a)["waiting"], True)
        self.assertEqual(self.state()["matchQueue"], ["2024001"])
        self.assertEqual(self.api("POST", "/match", {}, token=self.c)["matched"]["sid"], "2024001")


class RoomTest(ServerCase):
    def setUp(self):
        super().setUp()
        self.a, self.b, self.c, self.d = (self.token(s) for s in
                                          ("2024001", "2024002", "2024003", "2024004"))

    def rooms(self, token):
        return {r["name"]: r for r in self.api("GET", "/room/list", token=token)["list"]}

    def test_room_list_shows_only_own_rooms_with_fields(self):
        rooms = self.rooms(self.b)
        self.assertTrue(rooms)
        for room in rooms.values():
            self.assertIn("李娜", room["members"])
            self.assertTrue(room["id"] and room["hostName"])
        every = {r["id"] for r in self.state()["rooms"]}
        self.assertLess(set(r["id"] for r in rooms.values()), every)

    def test_create_invite_and_events(self):
        ra, rb, rc = (self.stream(t) for t in (self.a, self.b, self.c))
        res = self.api("POST", "/room/create", {"name": "项目组", "members": ["李娜", "AI"]},
                       token=self.a)
        room_id = res["roomId"]
        for reader in (ra, rb):
            self.assertEqual(reader.next_json("room-created")["roomId"], room_id)
        self.assertEqual([e for e in rc.drain(0.1) if e[0] == "room-created"], [])
        room = self.rooms(self.a)["项目组"]
        self.assertEqual((room["hostName"], room["members"]), ("张伟", ["张伟", "李娜", "AI"]))
        self.api("POST", "/room/invite", {"roomId": room_id, "members": ["王芳", "李娜"]},
                 token=self.b)
        for reader in (ra, rb, rc):
            event = reader.next_json("room-members")
            self.assertEqual((event["roomId"], event["added"]), (room_id, ["王芳"]))
        self.assertIn("项目组", self.rooms(self.c))

    def test_room_refusals(self):
        own = self.rooms(self.a)["算法学习小组"]["id"]
        foreign = self.rooms(self.d)["篮球约球群"]["id"]
        cases = [("/room/create", {"name": "", "members": []}, self.a),
                 ("/room/create", {"name": "x", "members": ["查无此人"]}, self.a),
                 ("/room/create", {"name": "x", "members": "李娜"}, self.a),
                 ("/room/invite", {"roomId": "r404", "members": []}, self.a),
                 ("/room/invite", {"roomId": own, "members": ["刘洋"]}, self.d),
                 ("/room/send", {"text": "x", "msgType": "text", "roomId": own}, self.d),
                 ("/room/send", {"text": "x", "msgType": "text", "roomId": "r404"}, self.a),
                 ("/room/kick", {"roomId": foreign, "member": "陈静"}, self.a)]
        before = self.state()["rooms"]
        for path, body, token in cases:
            with self.subTest(path=path, body=body):
                res = self.api("POST", path, body, token=token)
                self.assertIs(res["ok"], False)
                self.assertTrue(res["error"])
        self.assertEqual(self.state()["rooms"], before)

    def test_room_message_goes_to_members_as_room_event(self):
        room_id = self.rooms(self.a)["算法学习小组"]["id"]
        rb, rd = self.stream(self.b), self.stream(self.d)
        self.api("POST", "/room/send", {"text": "开会", "msgType": "text", "roomId": room_id},
                 token=self.a)
        msg = rb.next_json("room")
        self.assertEqual((msg["roomId"], msg["kind"], msg["text"], msg["from"]["name"]),
                         (room_id, "room", "开会", "张伟"))
        self.assertEqual([e for e in rd.drain(0.2) if e[0] in ("room", "message")], [])
        history = self.api("GET", "/history", token=self.b, query={"kind": "room"})["list"]
        self.assertEqual(history[-1]["text"], "开会")
        self.assertTrue(all(m["roomId"] in {r["id"] for r in self.rooms(self.b).values()}
                            for m in history))

    def test_robot_member_answers_in_the_room(self):
        room_id = self.rooms(self.d)["篮球约球群"]["id"]
        rd = self.stream(self.d)
        self.api("POST", "/room/send", {"text": "几点？", "msgType": "text", "roomId": room_id},
                 token=self.d)
        self.assertEqual(rd.next_json("room")["fromName"], "刘洋")
        reply = rd.next_json("room")
        self.assertEqual((reply["ai"], reply["roomId"]), (True, room_id))

    def test_kick_tells_the_member_and_the_rest(self):
        room_id = self.rooms(self.a)["算法学习小组"]["id"]
        rb, rc = self.stream(self.b), self.stream(self.c)
        self.api("POST", "/room/kick", {"roomId": room_id, "member": "王芳"}, token=self.a)
        self.assertEqual(rc.next_json("room-kicked")["roomName"], "算法学习小组")
        self.assertEqual(rb.next_json("room-members")["removed"], ["王芳"])
        self.assertNotIn("算法学习小组", self.rooms(self.c))


if __name__ == "__main__":
    unittest.main()
