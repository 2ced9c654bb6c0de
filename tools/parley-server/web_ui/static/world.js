// The live page of the reference world: the server pushes the state of each
// room (who is where) and what is said, as Server-Sent Events from
// /world/events. Everything a client chose (names, talk) goes in as text,
// never as markup.
"use strict";

const roomsEl = document.getElementById("rooms");
const statusEl = document.getElementById("status");
const template = document.getElementById("room-template");
const rooms = new Map();  // room id -> { section, floor, talk }
const kTalkLines = 50;

// Positions as the protocol carries them (0..65535) are scaled so that the
// spots rooms use (a few hundred units) fill the floor.
const kSpan = { x: 480, y: 320 };

function roomView(id, name) {
  let view = rooms.get(id);
  if (!view) {
    const section = template.content.firstElementChild.cloneNode(true);
    section.dataset.room = id;
    roomsEl.appendChild(section);
    view = {
      section,
      floor: section.querySelector(".floor"),
      talk: section.querySelector(".talk"),
    };
    rooms.set(id, view);
  }
  view.section.querySelector(".room-name").textContent = name;
  return view;
}

function place(el, x, y) {
  el.style.left = Math.min(100, (x / kSpan.x) * 100) + "%";
  el.style.top = Math.min(100, (y / kSpan.y) * 100) + "%";
  el.dataset.x = x;
  el.dataset.y = y;
}

function occupantEl(o) {
  const el = document.createElement("div");
  el.className = "occupant" + (o.guest ? " guest" : "") + (o.crowd ? " crowd" : "");
  el.dataset.sid = o.sid;
  el.dataset.name = o.name;
  const dot = document.createElement("span");
  dot.className = "dot";
  dot.style.background = "hsl(" + o.hue + ", 65%, 55%)";
  const name = document.createElement("span");
  name.className = "name";
  name.textContent = o.name;
  el.append(dot, name);
  if (o.guest) {
    const tag = document.createElement("span");
    tag.className = "tag";
    tag.textContent = "guest";
    el.append(tag);
  }
  place(el, o.x, o.y);
  return el;
}

function showRoom(room) {
  const view = roomView(room.id, room.name);
  view.floor.replaceChildren(...room.occupants.map(occupantEl));
}

function dropRoom(id) {
  const view = rooms.get(id);
  if (view) view.section.remove();
  rooms.delete(id);
}

function moved(event) {
  const view = rooms.get(event.room);
  if (!view) return;
  for (const el of view.floor.children) {
    if (el.dataset.sid === event.sid) place(el, event.x, event.y);
  }
}

function talked(event) {
  const view = rooms.get(event.room);
  if (!view) return;
  const line = document.createElement("li");
  const speaker = document.createElement("span");
  speaker.className = "speaker";
  speaker.textContent = event.name;
  const text = document.createElement("span");
  text.className = "text";
  text.textContent = event.text;
  line.append(speaker, text);
  view.talk.append(line);
  while (view.talk.children.length > kTalkLines) view.talk.firstElementChild.remove();
  view.talk.scrollTop = view.talk.scrollHeight;
}

const handlers = {
  snapshot(event) {
    for (const id of [...rooms.keys()]) dropRoom(id);
    event.rooms.forEach(showRoom);
  },
  room(event) { showRoom(event.room); },
  gone(event) { dropRoom(event.room); },
  move: moved,
  talk: talked,
};

const source = new EventSource("/world/events");
source.onopen = () => { statusEl.textContent = "live"; };
source.onerror = () => { statusEl.textContent = "reconnecting…"; };
source.onmessage = (message) => {
  const event = JSON.parse(message.data);
  const handler = handlers[event.type];
  if (handler) handler(event);
};
