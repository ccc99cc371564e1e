// What the stand-in platform adds to each of its pages for the demo: a panel
// with the features to try, and a request from the page's load event that
// tells the demo the page is shown.
#pragma once

#include <string_view>

namespace demo {

// Requested by every page from its load event; the demo prints a line.
inline constexpr std::string_view kLoadedPath = "/__demo__/page-chargee";

inline constexpr std::string_view kPageScript = R"js(
addEventListener('load', function () {
  fetch('/__demo__/page-chargee', {cache: 'no-store'}).catch(function () {});
});
document.addEventListener('DOMContentLoaded', function () {
  const base = document.title.replace(/^\(\d+\) /, '');
  const panel = document.createElement('section');
  panel.id = 'zeva-demo';
  panel.style.cssText = 'margin:1em;padding:1em;border:2px dashed #5a4fcf;' +
      'font-family:sans-serif;max-width:40em';
  panel.innerHTML =
      '<h2>Plateforme de démonstration</h2>' +
      '<p><a id="demo-download" href="/media/telechargements/compte-rendu">' +
      'Télécharger le compte rendu (PDF)</a></p>' +
      '<p><button id="demo-unread" type="button">3 messages non lus</button> ' +
      '<button id="demo-read" type="button">Tout est lu</button></p>' +
      '<p><label>Une note non enregistrée (fermer la fenêtre demande alors ' +
      'confirmation)<br><textarea id="demo-note" rows="4" cols="50"></textarea>' +
      '</label></p>';
  document.body.prepend(panel);
  document.getElementById('demo-unread').addEventListener('click', function () {
    document.title = '(3) ' + base;
  });
  document.getElementById('demo-read').addEventListener('click', function () {
    document.title = base;
  });
  const note = document.getElementById('demo-note');
  addEventListener('beforeunload', function (event) {
    if (note.value === '') return;
    event.preventDefault();
    event.returnValue = '';
  });
});
)js";

}  // namespace demo
